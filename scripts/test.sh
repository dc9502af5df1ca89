#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: the Windows binaries under Wine
# (with an X display for the windows), and the pure pixel code natively with sanitizers.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$here/setup.sh"
source "$here/env.sh"
trap zrv_stop EXIT

zrv_configure_and_build
zrv_start_display
zrv_start_wine

status=0
ctest --test-dir "$build" --output-on-failure --timeout 600 || status=1

if [ -f "$root/tests/native/CMakeLists.txt" ]; then
  cmake -S "$root/tests/native" -B "$build/native" -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build "$build/native" -j"$(nproc)"
  ctest --test-dir "$build/native" --output-on-failure --timeout 600 || status=1
fi

exit $status
