#!/bin/sh
# Runs one Windows test executable under Wine for ctest. The program's output goes to a file
# first: Wine's helper processes can inherit and keep open whatever the program's output is
# connected to, and ctest would wait for a pipe that never closes. A run that outlives its time
# limit (ZRV_TEST_TIME_LIMIT seconds) is killed here, so its output, which names the case it was
# in, still reaches ctest.
# ZRV_FILE_SIZE_LIMIT_KB caps the size of every file the program writes (its output file too):
# a write past the cap comes back short, as on a full disk, instead of ending the program.
# ctest with a resource spec (scripts/test.sh) hands the test a Wine session slot: its prefix,
# and the X display that goes with it, were started by scripts/test.sh.
slot=$(printf '%s' "${CTEST_RESOURCE_GROUP_0_WINE:-}" | sed -n 's/^id:\([0-9]*\),.*/\1/p')
if [ -n "$slot" ] && [ -n "${ZRV_WINE_SLOTS_DIR:-}" ]; then
  export WINEPREFIX="$ZRV_WINE_SLOTS_DIR/slot$slot/prefix"
  DISPLAY=$(cat "$ZRV_WINE_SLOTS_DIR/slot$slot/display")
  export DISPLAY
fi
log=$(mktemp)
if [ -n "${ZRV_FILE_SIZE_LIMIT_KB:-}" ]; then
  trap '' XFSZ
  ulimit -f $((ZRV_FILE_SIZE_LIMIT_KB * 2))  # in 512-byte blocks
fi
timeout -k 10 "${ZRV_TEST_TIME_LIMIT:-500}" wine "$@" >"$log" 2>&1 </dev/null
rc=$?
cat "$log"
[ $rc -eq 124 ] && echo "run-wine-test: killed after ${ZRV_TEST_TIME_LIMIT:-500} s"
rm -f "$log"
exit $rc
