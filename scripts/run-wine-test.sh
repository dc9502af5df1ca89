#!/bin/sh
# Runs one Windows test executable under Wine for ctest. The program's output goes to a file
# first: Wine's helper processes can inherit and keep open whatever the program's output is
# connected to, and ctest would wait for a pipe that never closes.
log=$(mktemp)
wine "$@" >"$log" 2>&1 </dev/null
rc=$?
cat "$log"
rm -f "$log"
exit $rc
