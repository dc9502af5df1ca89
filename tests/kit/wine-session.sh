# Sourced by the kit's shell tests that run Windows programs: the Wine session slot that ctest
# handed the test (its prefix and X display, started by scripts/test.sh), as in
# scripts/run-wine-test.sh; without a slot, the caller's WINEPREFIX and DISPLAY.
slot=$(printf '%s' "${CTEST_RESOURCE_GROUP_0_WINE:-}" | sed -n 's/^id:\([0-9]*\),.*/\1/p')
if [ -n "$slot" ] && [ -n "${ZRV_WINE_SLOTS_DIR:-}" ]; then
  export WINEPREFIX="$ZRV_WINE_SLOTS_DIR/slot$slot/prefix"
  DISPLAY=$(cat "$ZRV_WINE_SLOTS_DIR/slot$slot/display")
  export DISPLAY
fi
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
