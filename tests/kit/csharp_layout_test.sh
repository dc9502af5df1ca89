#!/usr/bin/env bash
# The C# binding's records against the C header: the size, every field's offset and size as
# Marshal.SizeOf/OffsetOf give them under Mono, and as the MinGW C compiler lays out
# ZrvPelorin.h. Mono on Linux cannot load the Windows DLL, so the calls themselves are not run.
#   csharp_layout_test.sh C_COMPILER
set -euo pipefail
cc=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
here=$root/tests/kit
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
command -v mcs >/dev/null && command -v mono >/dev/null ||
  fail "mcs or mono is missing: install Debian package mono-mcs (scripts/setup.sh does)"

# The C side: each constant's label is followed by its value (".space 4" for a zero).
"$cc" -S -O0 -I"$root/include" "$here/RecordLayout.c" -o "$work/layout.s"
awk '/^_ZRV_[A-Za-z0-9_]*:$/ {name = substr($0, 2, length($0) - 2); next}
     name && $1 == ".long" {print name, $2; name = ""}
     name && $1 == ".space" {print name, 0; name = ""}' "$work/layout.s" | sort >"$work/c.txt"
[ "$(wc -l <"$work/c.txt")" -eq 81 ] || fail "read only $(wc -l <"$work/c.txt") offsets from the C compiler"

mcs -nologo -warnaserror -out:"$work/layout.exe" "$root/include/ZrvPelorin.cs" "$here/RecordLayout.cs"
mono "$work/layout.exe" | sort >"$work/cs.txt"

diff -u "$work/c.txt" "$work/cs.txt" >"$work/diff.txt" ||
  { cat "$work/diff.txt"; fail "the C# records differ from ZrvPelorin.h (- C, + C#)"; }
grep -E '__size ' "$work/cs.txt" | tr '\n' ' '
echo "and $(grep -c '__bytes ' "$work/cs.txt") fields at the offsets and of the sizes of ZrvPelorin.h"
