#!/usr/bin/env bash
# Figures, not tests:
#   scripts/bench.sh eyes DIR     eye accuracy on DIR/eyes.csv (image,x1,y1,x2,y2)
#   scripts/bench.sh noface DIR   faces reported on pictures without any
#   scripts/bench.sh stability DIR  how far the eyes of DIR/eyes.csv's pictures move under a JPEG
#                                 quality-100 re-encode, a 1-px shift, a ±3 % scale, a mirror and
#                                 ±10 % brightness (share within 1 px, largest move / eye distance)
#   scripts/bench.sh twofold DIR  eyes and stability as above, each picture searched with the
#                                 regression's maps fitted on the other half of DIR (fitted first,
#                                 into a scratch folder): figures for pictures the maps have not seen
#   scripts/bench.sh dll-eyes DIR  the same figures as eyes, through the DLL as a host gets them:
#                                 each picture handed to ZrvLaunchPelorinDialogEx2 (host-image mode,
#                                 frontal, format 100) and the accepted result's eyes taken, under
#                                 Wine (ZRV_BENCH_DUMP, ZRV_BENCH_HALF, ZRV_BENCH_STILL_SIDE as eyes);
#                                 bench/compare_eye_dumps.py A B compares two dumps picture by picture
#   scripts/bench.sh speed        coding, face finding, normalising and eye-network times under
#                                 Wine, then the JPEG coding and eye-network rows natively
#   scripts/bench.sh live         the camera's live-frame hand-off, pull loop and capture, under Wine
#   scripts/bench.sh haar         natively: the live frame's steps on a stream of the simulated
#                                 camera's frames, then live FindFace beside OpenCV's Haar face
#                                 detector on the same 960x640 frame (times and their ratio)
#   scripts/bench.sh capture      one capture through the library per SDK, on one core, under Wine;
#                                 then a 50-Mpx still, and one in a host that reserved 1.2 GB first
#   scripts/bench.sh dialog       the open capture dialog per SDK: frames shown, CPU, first frame
#   scripts/bench.sh fuzz         20 000 hostile pictures through the image object under Wine (a few
#                                 minutes), then the native fuzz targets of tests/native with libFuzzer
#   scripts/bench.sh soak         200 capture cycles per SDK through the DLL in one host process
# The evaluations run the pixel code natively (same sources as the library); speed runs the
# Windows build, WIC included.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
native=${ZRV_BENCH_NATIVE_DIR:-$root/build/bench-native}

# The Windows build, up to date, and a Wine server (with "display": an X display too) that stop
# with the script.
windows_build_and_wine() {
  "$here/setup.sh"
  source "$here/env.sh"
  trap zrv_stop EXIT
  zrv_configure_and_build >/dev/null
  if [ "${1:-}" = display ]; then zrv_start_display; fi
  zrv_start_wine
}

case "${1:-}" in
  eyes|noface|stability)
    [ $# -eq 2 ] || { echo "usage: $0 $1 DIR" >&2; exit 2; }
    cmake -S "$root/bench/native" -B "$native" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$native" -j2 >/dev/null
    "$native/zrv_evaluate" "$1" "$2"
    ;;
  twofold)
    [ $# -eq 2 ] || { echo "usage: $0 $1 DIR" >&2; exit 2; }
    cmake -S "$root/bench/native" -B "$native" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$native" -j2 --target zrv_evaluate zrv_train_eye_refiner >/dev/null
    maps=$(mktemp -d)
    trap 'rm -rf "$maps"' EXIT
    "$native/zrv_train_eye_refiner" "$2" "$maps/odd.inc" odd >/dev/null &
    odd=$!
    "$native/zrv_train_eye_refiner" "$2" "$maps/even.inc" even >/dev/null
    wait "$odd"
    export ZRV_BENCH_TWO_FOLD="$maps/odd.inc,$maps/even.inc"
    "$native/zrv_evaluate" eyes "$2"
    "$native/zrv_evaluate" stability "$2"
    ;;
  dll-eyes)
    [ $# -eq 2 ] || { echo "usage: $0 $1 DIR" >&2; exit 2; }
    windows_build_and_wine display
    dir=$(cd "$2" && pwd)
    dump=${ZRV_BENCH_DUMP:-}
    [ -z "$dump" ] || dump="Z:$(realpath -m "$dump" | tr '/' '\\')"
    ZRV_BENCH_DUMP="$dump" wine "$build/bin/zrv_bench_dll_eyes.exe" "Z:$(echo "$dir" | tr '/' '\\')"
    ;;
  speed)
    windows_build_and_wine
    wine "$build/bin/zrv_bench_speed.exe"
    cmake -S "$root/bench/native" -B "$native" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$native" -j2 --target zrv_coding_speed zrv_eye_net_speed >/dev/null
    "$native/zrv_coding_speed" "$cache/samples/grace_hopper.jpg"
    "$native/zrv_eye_net_speed" "$cache/samples"
    ;;
  haar)
    "$here/setup.sh" --bench
    source "$here/env.sh"
    cmake -S "$root/bench/native" -B "$native" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$native" -j2 --target zrv_live_speed >/dev/null
    # The simulated camera's first sample portrait.
    "$native/zrv_live_speed" "$cache/samples/astronaut.png"
    ;;
  live)
    windows_build_and_wine display
    wine "$build/bin/zrv_bench_live.exe"
    ;;
  capture)
    windows_build_and_wine display
    # One core, as the target is stated; the first core the machine lets this process use.
    core=$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')
    for sdk in EDSDK PRSDK CDSDK; do
      taskset -c "$core" wine "$build/bin/zrv_bench_capture.exe" "$sdk" 3
    done
    # The largest still the decoder takes (8688 x 5792), then the same in a host that has
    # already used 1.2 GB of its 2 GB address space.
    taskset -c "$core" wine "$build/bin/zrv_bench_capture.exe" EDSDK 3 50MP
    taskset -c "$core" wine "$build/bin/zrv_bench_capture.exe" EDSDK 1 50MP reserve=1200
    # A camera hung turned (orientation setting 1): the still is turned upright on its way in.
    taskset -c "$core" wine "$build/bin/zrv_bench_capture.exe" EDSDK 3 rotated=1
    taskset -c "$core" wine "$build/bin/zrv_bench_capture.exe" EDSDK 3 50MP rotated=1
    ;;
  dialog)
    windows_build_and_wine display
    for sdk in PRSDK CDSDK EDSDK; do
      wine "$build/bin/zrv_bench_dialog.exe" "$sdk"
      wine "$build/bin/zrv_bench_dialog.exe" "$sdk" video-only
    done
    # A camera hung turned: every frame is turned upright first.
    wine "$build/bin/zrv_bench_dialog.exe" PRSDK rotated
    wine "$build/bin/zrv_bench_dialog.exe" PRSDK video-only rotated
    ;;
  fuzz)
    windows_build_and_wine
    corpus=$build/fuzz-corpus
    rm -rf "$corpus" && mkdir -p "$corpus"
    # Peak resident memory of the whole process as Linux counts it: Wine's own decoder
    # libraries included, which the process's committed-memory figure does not see.
    (cd "$build/bin" && ZRV_HOSTILE_PICTURES=${ZRV_FUZZ_FILES:-20000} \
      ZRV_HOSTILE_SEED_DIR="Z:$(echo "$corpus" | tr '/' '\\')" \
      /usr/bin/time -f "  peak resident memory of the process: %M KiB" \
      wine hostile_pictures_test.exe --gtest_color=no --gtest_brief=1)
    # The pure picture-reading code natively, under libFuzzer with AddressSanitizer and UBSan.
    core=$(grep -o '[A-Za-z0-9_]*\.cpp' "$root/src/imaging/core/sources.cmake" | sed "s|^|$root/src/imaging/core/|")
    for target in "$root"/tests/native/*Fuzz*.cpp; do
      [ -f "$target" ] || continue
      name=$(basename "$target" .cpp)
      exe=$build/native-fuzz/$name
      mkdir -p "$build/native-fuzz"
      if ! clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -I"$root/src/imaging" \
          "$target" $core -ljpeg -lpng -o "$exe" 2>"$exe.build.log"; then
        echo "$name: does not build natively with this tree, skipped (see $exe.build.log)"
        continue
      fi
      echo "$name: libFuzzer for ${ZRV_FUZZ_SECONDS:-120} s"
      work=$build/native-fuzz/$name-corpus
      mkdir -p "$work"
      "$exe" -max_total_time="${ZRV_FUZZ_SECONDS:-120}" -timeout=10 -rss_limit_mb=1024 \
        -artifact_prefix="$build/native-fuzz/$name-" "$work" "$corpus" 2>&1 | \
        grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^Done|ERROR|SUMMARY|crash-|timeout-|oom-' || true
    done
    ;;
  soak)
    windows_build_and_wine display
    for sdk in EDSDK PRSDK CDSDK; do
      (cd "$build/bin/isolated/soak_test" && ZRV_SOAK_CYCLES=${ZRV_SOAK_CYCLES:-200} ZRV_CASE_TIME_LIMIT=3600 \
        wine soak_test.exe --gtest_color=no --gtest_brief=1 --gtest_filter="*$sdk*")
    done
    ;;
  *)
    echo "usage: $0 eyes DIR | noface DIR | stability DIR | dll-eyes DIR | speed | haar | live | capture | dialog | fuzz | soak" >&2
    exit 2
    ;;
esac
