#!/usr/bin/env bash
# The integration kit as a host developer receives it: the zip named with the project version,
# its folders, that version in every version resource, the sample host built from the kit
# alone with the MinGW C compiler, and the snippets of docs/integration.md compiled.
#   package_test.sh BUILD_DIR C_COMPILER
set -euo pipefail
build=$1
cc=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

ZRV_BUILD_DIR=$build bash "$root/scripts/package.sh" --no-build --out "$work/dist" >"$work/package.log" ||
  { cat "$work/package.log"; fail "package.sh"; }

# The one place the version comes from.
version=$(sed -n 's/^project(ZrvPelorin VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || fail "no version in the project() line of CMakeLists.txt"
zip=$work/dist/ZrvPelorin-$version-win32.zip
[ -f "$zip" ] || fail "no $(basename "$zip"); dist holds: $(ls "$work/dist")"
unzip -q "$zip" -d "$work/kit"
kit=$work/kit

for f in bin/ZrvPelorin.dll bin/ZrvPelorinRes_en.dll bin/ZrvPelorinRes_ar.dll include/ZrvPelorin.h \
         lib/libZrvPelorin.dll.a lib/ZrvPelorin.lib lib/ZrvPelorin.def \
         sim/EDSDK.dll sim/PRSDK.dll sim/CDSDK.dll sim/ZrvSim.h sim/README.md sim/FOR-DEVELOPMENT-ONLY.txt \
         sim/scenarios/edsdk-no-camera.ini docs/integration.md samples/minimal_host.c; do
  [ -f "$kit/$f" ] || fail "the kit lacks $f"
done
extra=$(cd "$kit/bin" && ls | grep -v -x -e ZrvPelorin.dll -e 'ZrvPelorinRes_..\.dll' || true)
[ -z "$extra" ] || fail "bin/ holds more than the library and its cultures: $extra"

for binary in "$kit"/bin/*.dll; do
  for key in FileVersion ProductVersion; do
    found=$(strings -el "$binary" | grep -A1 -x "$key" | sed -n 2p)
    [ "$found" = "$version.0" ] || fail "$(basename "$binary"): $key '$found', expected $version.0"
  done
done

# A host built from the kit alone.
"$cc" -std=c99 -Wall -Wextra -Werror -I"$kit/include" "$kit/samples/minimal_host.c" \
  "$kit/lib/libZrvPelorin.dll.a" -o "$work/minimal_host.exe" || fail "the sample does not build from the kit"

# Every C snippet of the integration notes compiles on its own.
awk -v dir="$work" '/^```c$/ {n++; on=1; next} /^```$/ {on=0; next} on {print > (dir "/snippet" n ".c")}' \
  "$kit/docs/integration.md"
count=0
for snippet in "$work"/snippet*.c; do
  [ -f "$snippet" ] || fail "docs/integration.md has no C snippets"
  "$cc" -std=c99 -Wall -Wextra -Werror -I"$kit/include" -c "$snippet" -o "$work/snippet.o" ||
    fail "a snippet of docs/integration.md does not compile: $(head -c 300 "$snippet")"
  count=$((count + 1))
done
echo "kit $(basename "$zip"): $(cd "$kit" && find . -type f | wc -l) files, version $version everywhere," \
  "sample and $count snippets compile"
