#!/usr/bin/env bash
# Figures, not tests:
#   scripts/bench.sh eyes DIR     eye accuracy on DIR/eyes.csv (image,x1,y1,x2,y2)
#   scripts/bench.sh noface DIR   faces reported on pictures without any
#   scripts/bench.sh speed        coding, face finding and normalising times under Wine
#   scripts/bench.sh live         the camera's live-frame hand-off, pull loop and capture, under Wine
#   scripts/bench.sh capture      one capture through the library per SDK, on one core, under Wine
# The evaluations run the pixel code natively (same sources as the library); speed runs the
# Windows build, WIC included.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
native=${ZRV_BENCH_NATIVE_DIR:-$root/build/bench-native}

case "${1:-}" in
  eyes|noface)
    [ $# -eq 2 ] || { echo "usage: $0 $1 DIR" >&2; exit 2; }
    cmake -S "$root/bench/native" -B "$native" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$native" -j2 >/dev/null
    "$native/zrv_evaluate" "$1" "$2"
    ;;
  speed)
    "$here/setup.sh"
    source "$here/env.sh"
    trap zrv_stop EXIT
    zrv_configure_and_build >/dev/null
    zrv_start_wine
    wine "$build/bin/zrv_bench_speed.exe"
    ;;
  live)
    "$here/setup.sh"
    source "$here/env.sh"
    trap zrv_stop EXIT
    zrv_configure_and_build >/dev/null
    zrv_start_display
    zrv_start_wine
    wine "$build/bin/zrv_bench_live.exe"
    ;;
  capture)
    "$here/setup.sh"
    source "$here/env.sh"
    trap zrv_stop EXIT
    zrv_configure_and_build >/dev/null
    zrv_start_display
    zrv_start_wine
    # One core, as the target is stated; the first core the machine lets this process use.
    core=$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')
    for sdk in EDSDK PRSDK CDSDK; do
      taskset -c "$core" wine "$build/bin/zrv_bench_capture.exe" "$sdk" 3
    done
    ;;
  *)
    echo "usage: $0 eyes DIR | noface DIR | speed | live | capture" >&2
    exit 2
    ;;
esac
