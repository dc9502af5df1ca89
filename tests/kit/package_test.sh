#!/usr/bin/env bash
# The integration kit as a host developer receives it: the zip named with the project version,
# its folders, that version in every version resource, the licence of every library linked into
# the DLL, the sample host built from the kit alone with the MinGW C compiler, the snippets of
# docs/integration.md compiled, and the lines of its "Build and run" section run as written
# from a copy of the unpacked kit (the sample built both ways and run under Wine with --auto,
# then once without its camera library).
#   package_test.sh BUILD_DIR C_COMPILER
set -euo pipefail
build=$1
cc=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tests/kit/wine-session.sh"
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
         include/ZrvPelorin.pas include/ZrvPelorin.cs samples/PascalHost.dpr symbols/ZrvPelorin.dll.debug \
         THIRD-PARTY-NOTICES.txt \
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

# The DLL ships without its symbols; they are in symbols/.
i686-w64-mingw32-objdump -h "$kit/bin/ZrvPelorin.dll" | grep -q '\.debug_info' && fail "bin/ZrvPelorin.dll keeps its debug sections"
i686-w64-mingw32-objdump -h "$kit/symbols/ZrvPelorin.dll.debug" | grep -q '\.debug_info' || fail "symbols/ZrvPelorin.dll.debug holds no debug sections"

# Every archive and object linked into the DLL from outside the project (the link map says
# which) has its licence text in the kit: docs/licences/libraries.txt names it.
map=$build/lib/ZrvPelorin.map
[ -s "$map" ] || fail "no link map $map"
linked=$( { sed -n 's/^\(\/[^ (]*\.a\)(.*/\1/p' "$map"; sed -n 's/^LOAD \(\/[^ ]*\.o\)$/\1/p' "$map"; } |
  grep -v "^$build/" | xargs -n1 basename | sort -u)
[ -n "$linked" ] || fail "the link map names no linked archive"
for file in $linked; do
  licence=$(awk -v f="$file" '$1 == f {print $2}' "$root/docs/licences/libraries.txt")
  [ -n "$licence" ] || fail "$file is linked into ZrvPelorin.dll but docs/licences/libraries.txt names no licence for it"
  [ -s "$kit/docs/licences/$licence" ] || fail "$file is linked into ZrvPelorin.dll but the kit lacks its licence docs/licences/$licence"
  grep -q "docs/licences" "$kit/THIRD-PARTY-NOTICES.txt" && grep -q "$licence" "$kit/THIRD-PARTY-NOTICES.txt" ||
    fail "THIRD-PARTY-NOTICES.txt does not name $licence"
done

# Data of others' work embedded in the DLL (every file the build's resource script embeds: the
# cascades, the eye-contour network) has its licence text in the kit too.
embedded=$(sed -n 's/^[0-9]* RCDATA "\(.*\)"$/\1/p' "$build/src/imaging/Cascades.rc" | xargs -n1 basename)
[ -n "$embedded" ] || fail "no embedded data found in $build/src/imaging/Cascades.rc"
for file in $embedded; do
  licence=$(awk -v f="$file" '$1 == f {print $2}' "$root/docs/licences/libraries.txt")
  [ -n "$licence" ] || fail "$file is embedded in ZrvPelorin.dll but docs/licences/libraries.txt names no licence for it"
  [ -s "$kit/docs/licences/$licence" ] || fail "$file is embedded in ZrvPelorin.dll but the kit lacks docs/licences/$licence"
  grep -q "$licence" "$kit/THIRD-PARTY-NOTICES.txt" || fail "THIRD-PARTY-NOTICES.txt does not name $licence"
done
for model in eye-contour.net face-mesh.net; do
  grep -qx "$model" <<<"$embedded" || continue
  licence=$(awk -v f="$model" '$1 == f {print $2}' "$root/docs/licences/libraries.txt")
  grep -q "Apache License" "$kit/docs/licences/$licence" && grep -q "MIT License" "$kit/docs/licences/$licence" ||
    fail "docs/licences/$licence lacks the model's Apache-2.0 or the package's MIT licence text"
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
# The "Build and run" lines of the guide, as written, from a copy of the kit: every sh block of
# that section, in order, in one shell.
cp -r "$kit" "$work/copy"
awk '/^## / {on = ($0 == "## Build and run")} on && /^```sh$/ {code=1; next} code && /^```$/ {code=0; next}
     code {print}' "$kit/docs/integration.md" >"$work/guide.sh"
grep -q 'wine minimal_host.exe --auto' "$work/guide.sh" || fail "the guide's Build and run section has no run line: $(cat "$work/guide.sh")"
(cd "$work/copy" && bash -e "$work/guide.sh") </dev/null >"$work/guide.log" 2>&1 ||
  { cat "$work/guide.log"; fail "the lines of Build and run fail as written"; }
for portrait in portrait.jpg portrait-lld.jpg; do
  file "$work/copy/run/$portrait" | grep -q 'JPEG image data.* 480x640,' ||
    { cat "$work/guide.log"; fail "the guide's run left no 480 x 640 run/$portrait"; }
done
grep -q '^portrait.jpg: [0-9]* bytes, eyes (180, 288) and (299, 288)' "$work/guide.log" ||
  { cat "$work/guide.log"; fail "the sample did not report the portrait's eyes"; }

# Without its camera library the sample names it and the folder it belongs in.
rm "$work/copy/run/EDSDK.dll"
missing=$(cd "$work/copy/run" && timeout 60 wine minimal_host.exe --auto portrait.jpg 2>&1 </dev/null) &&
  fail "the sample succeeded without EDSDK.dll"
folder=$(echo "Z:$work/copy/run/" | tr '/' '\\')
echo "$missing" | tr -d '\r' | grep -q -F "The camera library EDSDK.dll was not found: it must lie beside ZrvPelorin.dll, in $folder (0xC1010005)." ||
  fail "without EDSDK.dll the sample said: $missing"

echo "kit $(basename "$zip"): $(cd "$kit" && find . -type f | wc -l) files, version $version everywhere," \
  "licences of $(echo $linked | wc -w) linked files, sample and $count snippets compile, Build and run works as written"
cat "$work/guide.log"
