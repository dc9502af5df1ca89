#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: the Windows binaries under Wine
# (with an X display for the windows), and the pure pixel code natively with sanitizers.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$here/setup.sh"
source "$here/env.sh"
trap zrv_stop EXIT

zrv_configure_and_build

# The Windows tests run in Wine sessions side by side, one test executable per session at a
# time: about one session for every three cores, at most four (ZRV_TEST_SESSIONS sets it).
sessions=${ZRV_TEST_SESSIONS:-$(( $(nproc) / 3 ))}
[ "$sessions" -gt 4 ] && sessions=4
[ "$sessions" -lt 1 ] && sessions=1
status=0
if [ "$sessions" -gt 1 ]; then
  zrv_start_wine_slots "$sessions"
  ctest --test-dir "$build" --output-on-failure --timeout 600 -j"$sessions" \
    --resource-spec-file "$ZRV_WINE_SLOTS_DIR/resources.json" || status=1
else
  zrv_start_display
  zrv_start_wine
  ctest --test-dir "$build" --output-on-failure --timeout 600 || status=1
fi

if [ -f "$root/tests/native/CMakeLists.txt" ]; then
  cmake -S "$root/tests/native" -B "$build/native" -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build "$build/native" -j"$(nproc)"
  ctest --test-dir "$build/native" --output-on-failure --timeout 600 || status=1
fi

exit $status
