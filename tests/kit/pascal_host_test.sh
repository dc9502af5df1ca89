#!/usr/bin/env bash
# The Pascal binding in a real host: samples/PascalHost.dpr built with Free Pascal's i386-win32
# cross compiler against include/ZrvPelorin.pas, run under Wine beside the library and the
# simulated EDSDK camera with --auto (it presses Capture and Accept itself); it checks the
# record sizes and saves the accepted portrait, 480 x 640 with the eyes of output format 1.
#   pascal_host_test.sh FPC_CROSS_DIR BIN_DIR
set -uo pipefail
fpc_dir=$1
bin=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tests/kit/wine-session.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
[ -x "$fpc_dir/bin/ppcross386" ] ||
  fail "no Free Pascal cross compiler in $fpc_dir (scripts/setup.sh builds it)"

mkdir -p "$work/units" "$work/run"
"$fpc_dir/bin/ppcross386" -n -Twin32 -Pi386 -v0 -Fu"$fpc_dir/units" -Fu"$root/include" -FU"$work/units" \
  -FE"$work/run" "$root/samples/PascalHost.dpr" || fail "PascalHost.dpr does not build"
cp "$bin/ZrvPelorin.dll" "$bin/ZrvPelorinRes_en.dll" "$bin/EDSDK.dll" "$work/run/"

output=$(cd "$work/run" && timeout 150 wine PascalHost.exe --auto portrait.jpg 2>&1 </dev/null)
rc=$?
echo "$output"
[ $rc -eq 0 ] || fail "PascalHost.exe --auto ended with $rc"
echo "$output" | grep -q '^Record sizes 532, 80, 144\.' || fail "the record sizes are not 532, 80, 144"
echo "$output" | grep -q 'eyes (180, 288) and (299, 288)' || fail "the eyes are not at the places of output format 1"
file "$work/run/portrait.jpg" | grep -q 'JPEG image data.* 480x640,' ||
  fail "portrait.jpg is not a 480 x 640 JPEG: $(file "$work/run/portrait.jpg")"
