#!/usr/bin/env bash
# Makes the integration kit for host developers, dist/ZrvPelorin-<version>-win32.zip:
#   bin/      ZrvPelorin.dll (without its symbols) and the culture libraries
#   symbols/  ZrvPelorin.dll.debug, the DLL's symbols for addr2line (not for an installation)
#   include/  ZrvPelorin.h, ZrvPelorin.pas (Delphi, Free Pascal), ZrvPelorin.cs (C#)
#   lib/      libZrvPelorin.dll.a (MinGW), ZrvPelorin.lib (Microsoft's linker), ZrvPelorin.def
#   sim/      the simulated camera SDK libraries and their scenarios, for development without a
#             camera (never for an installation)
#   docs/     integration.md and the notes on the imaging and the camera properties;
#             licences/ the licence texts of what the DLL contains
#   samples/  minimal_host.c, PascalHost.dpr
#   THIRD-PARTY-NOTICES.txt  what the DLL contains of others' work
# The version is the CMake project version (CMakeLists.txt); every version resource of the
# kit's binaries carries it, and a binary whose resource says otherwise stops the packaging.
#
#   scripts/package.sh [--no-build] [--out DIR]
#     --no-build  package what the build folder holds (no setup, no build)
#     --out DIR   where the zip goes (default: dist/)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_first=1
out=
while [ $# -gt 0 ]; do
  case "$1" in
    --no-build) build_first=0 ;;
    --out) out=$2; shift ;;
    *) echo "usage: $0 [--no-build] [--out DIR]" >&2; exit 2 ;;
  esac
  shift
done

if [ $build_first -eq 1 ]; then
  "$here/setup.sh"
fi
source "$here/env.sh"
out=${out:-$root/dist}
if [ $build_first -eq 1 ]; then
  zrv_configure_and_build
fi

fail() { echo "package.sh: $*" >&2; exit 1; }
[ -f "$build/CMakeCache.txt" ] || fail "no build in $build (run without --no-build)"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
name=ZrvPelorin-$version-win32

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
kit=$stage/kit
mkdir -p "$kit"/{bin,symbols,include,lib,sim/scenarios,docs/licences,samples}

take() {  # take SOURCE DEST-FOLDER: a file the kit cannot do without
  [ -f "$1" ] || fail "missing $1"
  cp "$1" "$2/"
}
take "$build/bin/ZrvPelorin.dll" "$kit/bin"
for culture in "$build"/bin/ZrvPelorinRes_*.dll; do take "$culture" "$kit/bin"; done
take "$build/bin/ZrvPelorin.dll.debug" "$kit/symbols"
take "$root/include/ZrvPelorin.h" "$kit/include"
take "$root/include/ZrvPelorin.pas" "$kit/include"
take "$root/include/ZrvPelorin.cs" "$kit/include"
take "$build/lib/libZrvPelorin.dll.a" "$kit/lib"
take "$build/lib/ZrvPelorin.lib" "$kit/lib"
take "$build/lib/ZrvPelorin.def" "$kit/lib"
for sdk in EDSDK PRSDK CDSDK; do take "$build/bin/$sdk.dll" "$kit/sim"; done
for scenario in "$root"/sim/scenarios/*.ini; do take "$scenario" "$kit/sim/scenarios"; done
take "$root/sim/ZrvSim.h" "$kit/sim"
take "$root/sim/README.md" "$kit/sim"
cat >"$kit/sim/FOR-DEVELOPMENT-ONLY.txt" <<'EOF'
These EDSDK.dll, PRSDK.dll and CDSDK.dll are simulated cameras, for developing and testing a
host without a camera on the desk (README.md says how to steer them with scenario files).
They are not Canon's libraries and drive no camera: never install them with a host. On an
installation, Canon's own library lies beside ZrvPelorin.dll in their place.
EOF
for doc in "$root"/docs/*.md "$root"/docs/*.png; do [ -f "$doc" ] && cp "$doc" "$kit/docs/"; done
take "$root/docs/integration.md" "$kit/docs"
take "$root/samples/minimal_host.c" "$kit/samples"
take "$root/samples/PascalHost.dpr" "$kit/samples"
for licence in "$root"/docs/licences/*; do take "$licence" "$kit/docs/licences"; done
take "$root/docs/licences/THIRD-PARTY-NOTICES.txt" "$kit"
cat >"$kit/README.txt" <<EOF
ZrvPelorin $version, integration kit for 32-bit Windows hosts.

bin/      ZrvPelorin.dll and its culture libraries: install them together, beside the
          camera SDK library (EDSDK.dll, PRSDK.dll or CDSDK.dll).
symbols/  ZrvPelorin.dll.debug, the DLL's symbols: keep it for crash addresses, never install it.
include/  ZrvPelorin.h, the public header (C and C++, MSVC and MinGW); ZrvPelorin.pas for
          Delphi and Free Pascal; ZrvPelorin.cs for C#.
lib/      ZrvPelorin.lib for Microsoft's linker, libZrvPelorin.dll.a for MinGW.
sim/      simulated cameras, for development without a camera only.
docs/     integration.md: build and run, calling order, threads, buffers, results, settings,
          trace, pitfalls for hosts in other languages; licences/ the licence texts.
samples/  minimal_host.c, the shortest complete host; PascalHost.dpr, the same in Pascal.
THIRD-PARTY-NOTICES.txt: what ZrvPelorin.dll contains of others' work; ship it with the DLL.
EOF

# One version everywhere: each binary's version resource names the project version.
for binary in "$kit"/bin/*.dll; do
  found=$(strings -el "$binary" | grep -A1 -x 'FileVersion' | sed -n 2p)
  [ "$found" = "$version.0" ] || fail "$(basename "$binary") has FileVersion '${found:-none}', not $version.0"
  found=$(strings -el "$binary" | grep -A1 -x 'ProductVersion' | sed -n 2p)
  [ "$found" = "$version.0" ] || fail "$(basename "$binary") has ProductVersion '${found:-none}', not $version.0"
done

mkdir -p "$out"
zip=$(cd "$out" && pwd)/$name.zip
rm -f "$zip"
(cd "$kit" && zip -q -r -X "$zip" .)
echo "$zip"
(cd "$kit" && find . -type f | sed 's|^\./|  |' | sort)
