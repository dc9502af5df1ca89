#!/usr/bin/env bash
# The first command of the README: sets up what is missing, builds, and runs the demo host
# (ZrvDemoHost.exe) on the simulated EDSDK camera, which shows a sample portrait.
#
#   bash scripts/demo.sh          with a display: opens the demo; without one: the automated run
#   bash scripts/demo.sh --auto   the automated run, on a private X display: presses Capture,
#                                 waits for the portrait, presses Accept, and writes
#                                 out/still.jpg, out/portrait.jpg and out/demo.png (the demo with
#                                 the dialog after the capture); exits non-zero if a step fails
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
auto=0
case "${1:-}" in
  --auto) auto=1 ;;
  "") ;;
  *) echo "usage: $0 [--auto]" >&2; exit 2 ;;
esac

step() { echo "demo.sh: $*"; }
fail() { echo "demo.sh: FAILED: $*" >&2; exit 1; }

step "setting up"
"$here/setup.sh" || fail "setup (scripts/setup.sh)"
source "$here/env.sh"
trap zrv_stop EXIT
step "building into $build"
mkdir -p "$build"
# The build's own progress, one line per finished target.
{ zrv_configure_and_build 2>&1 | tee "$build/demo-build.log" | { grep --line-buffered -E '^\[ *[0-9]+%\] Built target' || true; }; } ||
  { tail -30 "$build/demo-build.log"; fail "build (the whole log: $build/demo-build.log)"; }
exe=$build/bin/ZrvDemoHost.exe
[ -f "$exe" ] || fail "no $exe after the build"

if [ $auto -eq 0 ] && { [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; }; then
  step "no display: the automated run"
  auto=1
fi

if [ $auto -eq 0 ]; then
  zrv_start_wine
  step "opening the demo on display $DISPLAY (close its window to end)"
  (cd "$build/bin" && wine "$exe") || fail "ZrvDemoHost.exe ended with an error"
  exit 0
fi

# The automated run has a display of its own, so nothing else covers the window it shows.
unset DISPLAY
zrv_start_display
zrv_start_wine
out=$root/out
mkdir -p "$out"
rm -f "$out"/{still.jpg,portrait.jpg,demo.png,demo-result.png,result.txt,trace.txt}
settings=$build/demo-settings
mkdir -p "$settings"
windows() { echo "Z:$(echo "$1" | tr '/' '\\')"; }
step "running ZrvDemoHost.exe --auto on display $DISPLAY"
status=0
(cd "$build/bin" && timeout -k 10 240 wine "$exe" --auto --out "$(windows "$out")" --ini "$(windows "$settings")") \
  </dev/null >"$out/wine.log" 2>&1 || status=$?
[ -f "$out/result.txt" ] || { cat "$out/wine.log"; fail "the demo wrote no summary (exit code $status)"; }
summary=$(tr -d '\r' <"$out/result.txt")
value() { sed -n "s/^$1 = //p" <<<"$summary"; }
if [ $status -ne 0 ] || [ "$(value result)" != passed ]; then
  echo "$summary" >&2
  fail "the automated run: $(value result) (exit code $status)"
fi
for f in still.jpg portrait.jpg demo.png; do
  [ -s "$out/$f" ] || fail "no $out/$f"
done

size() { printf '%10d bytes' "$(stat -c %s "$1")"; }
echo
echo "The demo captured a portrait from the simulated EDSDK camera:"
echo "  $out/still.jpg     $(size "$out/still.jpg")  $(value still | sed 's/^[^,]*, [0-9]* bytes, //')"
echo "  $out/portrait.jpg  $(size "$out/portrait.jpg")  $(value portrait | sed 's/^[^,]*, [0-9]* bytes, //')"
echo "  $out/demo.png      $(size "$out/demo.png")  $(value screenshot | sed 's/^[^,]*, *//')"
read -r x1 y1 x2 y2 <<<"$(value eyes | tr -d ',')"
echo "  eyes in the portrait: ($x1, $y1) and ($x2, $y2)"
echo "  quality: Faceness $(value Faceness), Exposure $(value Exposure), Contrast $(value Contrast)," \
  "Texture $(value Texture), Centered $(value Centered), Resolution $(value Resolution)"
echo "  background check: $(value background); alignment: $(value alignment)"
echo "  live quality while the dialog ran (faceness, centered, resolution): $(value 'live quality')"
echo "  also: $out/demo-result.png (the results after Accept), $out/trace.txt (the library's trace)"
