#!/usr/bin/env bash
# The crash report of scripts/run-wine-test.sh for a fault inside the stripped ZrvPelorin.dll:
# the DLL carries no symbols of its own, and the addresses still resolve to the export and its
# source line through ZrvPelorin.dll.debug.
#   crash_report_test.sh CRASHING_HOST_EXE
set -uo pipefail
exe=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
fail() { echo "FAILED: $*" >&2; echo "--- the run's output:"; echo "$output"; exit 1; }

dll=$(dirname "$exe")/ZrvPelorin.dll
output=
i686-w64-mingw32-objdump -h "$dll" | grep -q '\.debug_info' && fail "ZrvPelorin.dll still holds its debug sections"
[ -s "$dll.debug" ] || fail "no ZrvPelorin.dll.debug beside the DLL"

output=$(sh "$root/scripts/run-wine-test.sh" "$exe" --gtest_color=no 2>&1)
rc=$?
[ $rc -ne 0 ] || fail "the crashing host ended successfully"
echo "$output" | grep -q '^crash: exception 0xC0000005 in CrashingHost.PassesAnUnreadableRecord' ||
  fail "no crash report naming the case"
echo "$output" | grep -E -q '^  ZrvPelorin\.dll 0x[0-9A-Fa-f]+: ZrvInitCameraSDK(@4)? at .*src/api/Exports\.cpp:[0-9]+' ||
  fail "the addresses in ZrvPelorin.dll do not resolve to ZrvInitCameraSDK in Exports.cpp"
echo "$output" | sed -n '/^run-wine-test: the crash/,$p'
