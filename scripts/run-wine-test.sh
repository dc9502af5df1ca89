#!/bin/sh
# Runs one Windows test executable under Wine for ctest. The program's output goes to a file
# first: Wine's helper processes can inherit and keep open whatever the program's output is
# connected to, and ctest would wait for a pipe that never closes. A run that outlives its time
# limit (ZRV_TEST_TIME_LIMIT seconds) is killed here, so its output, which names the case it was
# in, still reaches ctest.
# ZRV_FILE_SIZE_LIMIT_KB caps the size of every file the program writes (its output file too):
# a write past the cap comes back short, as on a full disk, instead of ending the program.
# A crash report's code addresses (module and address at the module's preferred base) are
# resolved to function, file and line with addr2line, through the debug link of a stripped
# module to its .debug file beside it; a copy without that file is looked up in the test's
# folders and the build's bin folder.
# A test's temporary folders (zrvtest-*) hold copies of the simulated SDK DLLs; a copy the
# program still has loaded cannot be deleted by the program itself, so whatever folders this run
# left in the prefix's temporary folder are removed here once it has ended.
# ctest with a resource spec (scripts/test.sh) hands the test a Wine session slot: its prefix,
# and the X display that goes with it, were started by scripts/test.sh.
slot=$(printf '%s' "${CTEST_RESOURCE_GROUP_0_WINE:-}" | sed -n 's/^id:\([0-9]*\),.*/\1/p')
if [ -n "$slot" ] && [ -n "${ZRV_WINE_SLOTS_DIR:-}" ]; then
  export WINEPREFIX="$ZRV_WINE_SLOTS_DIR/slot$slot/prefix"
  DISPLAY=$(cat "$ZRV_WINE_SLOTS_DIR/slot$slot/display")
  export DISPLAY
fi
log=$(mktemp)
temp_dirs() {
  for dir in "${WINEPREFIX:-$HOME/.wine}"/drive_c/users/*/Temp/zrvtest-*; do
    [ -d "$dir" ] && printf '%s\n' "$dir"
  done
}
before=$(mktemp)
temp_dirs >"$before"
if [ -n "${ZRV_FILE_SIZE_LIMIT_KB:-}" ]; then
  trap '' XFSZ
  ulimit -f $((ZRV_FILE_SIZE_LIMIT_KB * 2))  # in 512-byte blocks
fi
timeout -k 10 "${ZRV_TEST_TIME_LIMIT:-500}" wine "$@" >"$log" 2>&1 </dev/null
rc=$?
cat "$log"
if grep -q '^crash:' "$log"; then
  exe_dir=$(dirname "$1")
  addr2line=$(command -v i686-w64-mingw32-addr2line || true)
  echo "run-wine-test: the crash's code addresses"
  sed -n 's/\r$//; s/^  \(at\|from\) \([^ ]*\) \(0x[0-9A-Fa-f]*\)$/\2 \3/p' "$log" | while read -r module address; do
    file=
    for dir in "$(pwd)" "$exe_dir" "$exe_dir/../.."; do
      [ -f "$dir/$module" ] || continue
      # A stripped module resolves only with its .debug file beside it.
      if [ -f "$dir/$module.debug" ] || ! i686-w64-mingw32-objdump -h "$dir/$module" 2>/dev/null | grep -q gnu_debuglink; then
        file=$dir/$module
        break
      fi
    done
    # System modules have no file here and are left out.
    if [ -n "$file" ] && [ -n "$addr2line" ]; then
      echo "  $module $address: $("$addr2line" -f -C -p -e "$file" "$address" | head -1)"
    fi
  done
fi
[ $rc -eq 124 ] && echo "run-wine-test: killed after ${ZRV_TEST_TIME_LIMIT:-500} s"
temp_dirs | grep -vxF -f "$before" | while read -r dir; do rm -rf "$dir"; done
rm -f "$log" "$before"
exit $rc
