# Shared environment of the scripts: build folder, Wine prefix, cache. Sourced, not run.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZRV_BUILD_DIR:-$root/build}
cache=${ZRV_CACHE_DIR:-$root/.cache}
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Free Pascal's i386-win32 cross compiler, built by scripts/setup.sh for the installed sources.
export ZRV_FPC_CROSS_DIR="$cache/fpc-i386-win32-$(dpkg-query -W -f='${Version}' fpc-source-3.2.2 2>/dev/null)"
# Sample pictures as Windows sees them (Wine maps / to Z:).
export ZRV_SAMPLE_DIR="Z:$(echo "$cache/samples" | tr '/' '\\')"

zrv_configure_and_build() {
  # Configured once: the build itself runs CMake again whenever a CMakeLists.txt has changed.
  if [ ! -f "$build/CMakeCache.txt" ] || [ ! -f "$build/Makefile" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZRV_FPC_CROSS_DIR="$ZRV_FPC_CROSS_DIR" >/dev/null
  fi
  cmake --build "$build" -j"${ZRV_BUILD_JOBS:-$(nproc)}"
}

# An X display for windows: the caller's, else a private Xvfb that stops with the script.
zrv_start_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return; fi
  zrv_private_display
}

# Starts a private Xvfb on the first free display number and exports DISPLAY for it.
zrv_private_display() {
  local n
  for n in $(seq 90 400); do
    if [ -e "/tmp/.X$n-lock" ]; then
      # A lock left by a server that is gone does not hold the display.
      local holder
      holder=$(tr -dc '0-9' <"/tmp/.X$n-lock" 2>/dev/null || true)
      if [ -n "$holder" ] && kill -0 "$holder" 2>/dev/null; then continue; fi
      rm -f "/tmp/.X$n-lock" "/tmp/.X11-unix/X$n" 2>/dev/null || continue
    fi
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    zrv_xvfb_pid=$!
    for _ in $(seq 1 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$zrv_xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    # Another run may have taken the same display a moment earlier: then this server has
    # given up, and the next number is tried.
    if kill -0 "$zrv_xvfb_pid" 2>/dev/null && DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
      export DISPLAY=":$n"
      zrv_start_window_manager
      zrv_xvfb_pids="${zrv_xvfb_pids:-} $zrv_xvfb_pid"
      return 0
    fi
    kill "$zrv_xvfb_pid" 2>/dev/null || true
    zrv_xvfb_pid=
  done
  echo "no free X display" >&2; exit 1
}

# A window manager on the display: without one, Wine waits 2 s for an answer that never comes
# each time a top-level window is shown. It ends with the X server it runs on.
zrv_start_window_manager() {
  command -v openbox >/dev/null || { echo "openbox is missing (scripts/setup.sh installs it)" >&2; return 1; }
  openbox --sm-disable >/dev/null 2>&1 </dev/null &
  local _
  for _ in $(seq 1 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  echo "the window manager did not start on $DISPLAY" >&2
  return 1
}

# Wine has no Arial and would draw the dialogs' Arial with a wider font; Liberation Sans
# (fonts-liberation) has Arial's metrics, so texts measure as on Windows. Once per prefix.
zrv_map_fonts() {
  grep -q '^"Arial"="Liberation Sans"' "$WINEPREFIX/user.reg" 2>/dev/null && return 0
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /t REG_SZ /d 'Liberation Sans' /f \
    >/dev/null 2>&1 </dev/null || true
}

# One Wine server for the whole run: each process then starts in a fraction of a second.
zrv_start_wine() {
  mkdir -p "$WINEPREFIX"
  # A server already running for this prefix (an earlier zrv_start_wine in the same shell)
  # serves as well: wineserver -p then refuses to start a second one.
  wineserver -p 2>/dev/null || true
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 </dev/null || true
  fi
  zrv_map_fonts
  # Wine's own services start with the first program of a server and keep whatever output
  # that program had; start them here, connected to nothing, so no later pipe is held open.
  wine cmd /c exit >/dev/null 2>&1 </dev/null || true
}

# Wine sessions for tests that run side by side: slot k has a prefix and an X display of its
# own under $build/wine-slots/slotk (scripts/run-wine-test.sh takes the slot ctest hands it).
# Writes the ctest resource spec to $build/wine-slots/resources.json.
zrv_start_wine_slots() {
  local count=$1 k dir
  export ZRV_WINE_SLOTS_DIR="$build/wine-slots"
  mkdir -p "$ZRV_WINE_SLOTS_DIR"
  for k in $(seq 0 $((count - 1))); do
    dir="$ZRV_WINE_SLOTS_DIR/slot$k"
    mkdir -p "$dir/prefix"
    # Folders an interrupted earlier run could not remove.
    rm -rf "$dir/prefix"/drive_c/users/*/Temp/zrvtest-*
    (unset DISPLAY; zrv_private_display && echo "$DISPLAY" >"$dir/display" && echo "$zrv_xvfb_pid" >"$dir/xvfb.pid")
    [ -s "$dir/display" ] || { echo "no X display for Wine slot $k" >&2; exit 1; }
    (
      export WINEPREFIX="$dir/prefix" DISPLAY=$(cat "$dir/display")
      wineserver -p
      if [ ! -f "$WINEPREFIX/system.reg" ]; then wineboot -i >/dev/null 2>&1 </dev/null || true; fi
      zrv_map_fonts
      wine cmd /c exit >/dev/null 2>&1 </dev/null || true
    ) &
  done
  wait
  {
    printf '{"version": {"major": 1, "minor": 0}, "local": [{"wine": ['
    for k in $(seq 0 $((count - 1))); do
      [ "$k" -gt 0 ] && printf ', '
      printf '{"id": "%s", "slots": 1}' "$k"
    done
    printf ']}]}\n'
  } >"$ZRV_WINE_SLOTS_DIR/resources.json"
}

zrv_stop() {
  wineserver -k >/dev/null 2>&1 || true
  local dir
  if [ -n "${ZRV_WINE_SLOTS_DIR:-}" ]; then
    for dir in "$ZRV_WINE_SLOTS_DIR"/slot*; do
      [ -d "$dir" ] || continue
      WINEPREFIX="$dir/prefix" wineserver -k >/dev/null 2>&1 || true
      [ -s "$dir/xvfb.pid" ] && kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true
      rm -f "$dir/display" "$dir/xvfb.pid"
    done
  fi
  [ -n "${zrv_xvfb_pid:-}" ] && kill "$zrv_xvfb_pid" 2>/dev/null || true
}
