#!/usr/bin/env bash
# Installs what building and testing ZrvPelorin needs on Debian bookworm, and only what is
# missing: the MinGW-w64 cross compiler, CMake, Wine (32-bit), Xvfb, GoogleTest sources, the
# cascade data of opencv-data, Free Pascal with its sources, Mono's C# compiler, the Liberation
# fonts (Arial's metrics for Wine); builds libjpeg-turbo from Debian's source package as a static
# library for i686 MinGW (SIMD on) and Free Pascal's i386-win32 cross compiler into the cache
# folder; then extracts sample pictures from
# Debian packages into the cache folder (never installed, never committed). `--bench` adds what
# only benchmarks use. Idempotent; run as
# root (or with sudo).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${ZRV_CACHE_DIR:-$root/.cache}
samples=$cache/samples

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; elif command -v sudo >/dev/null; then sudo "$@"; else
    echo "setup.sh: need root to run: $*" >&2; exit 1; fi
}

packages=(
  cmake make g++ gcc
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine wine32:i386
  xvfb xauth x11-utils openbox
  googletest libgtest-dev libjpeg-dev libjpeg62-turbo-dev libpng-dev
  nasm dpkg-dev
  opencv-data
  lld zip unzip file
  fp-compiler-3.2.2 fpc-source-3.2.2 mono-mcs fonts-liberation
  ca-certificates
)

# With --bench: also what only a benchmark uses (OpenCV's Haar face detector beside ours for
# scripts/bench.sh haar, ~150 packages); nothing shipped or linked into the library uses it, and
# building and testing do without it.
if [ "${1:-}" = --bench ]; then
  packages+=(libopencv-objdetect-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup.sh: installing ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
  fi
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# libjpeg-turbo for the DLL: Debian's source package of the version the native build uses
# (libjpeg62-turbo-dev), built once as a static i686 MinGW library with its SIMD code.
turbo=$cache/libjpeg-turbo-mingw-i686
turbo_version=$(dpkg-query -W -f='${source:Version}' libjpeg62-turbo-dev)
if [ ! -s "$turbo/lib/libjpeg.a" ] || [ "$(cat "$turbo/version" 2>/dev/null)" != "$turbo_version" ]; then
  started=$(date +%s)
  if ! apt-get source --print-uris -q "libjpeg-turbo=$turbo_version" >/dev/null 2>&1; then
    # No deb-src entry yet: one for each archive already configured, in the same form.
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        as_root tee /etc/apt/sources.list.d/zrv-deb-src.sources >/dev/null
    else
      grep -h '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
        sed 's/^deb /deb-src /' | as_root tee /etc/apt/sources.list.d/zrv-deb-src.list >/dev/null
    fi
    as_root apt-get update -q >/dev/null
  fi
  work_turbo=$(mktemp -d)
  (cd "$work_turbo" && apt-get source -q "libjpeg-turbo=$turbo_version" >/dev/null)
  src=$(find "$work_turbo" -maxdepth 1 -mindepth 1 -type d -name 'libjpeg-turbo-*' | head -1)
  cat >"$work_turbo/toolchain.cmake" <<TOOLCHAIN
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR X86)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
TOOLCHAIN
  cmake -S "$src" -B "$work_turbo/build" -DCMAKE_TOOLCHAIN_FILE="$work_turbo/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$turbo" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_SIMD=ON -DREQUIRE_SIMD=ON -DWITH_JPEG8=OFF -DWITH_ARITH_DEC=ON -DWITH_ARITH_ENC=ON >/dev/null
  cmake --build "$work_turbo/build" --target jpeg-static -j"$(( $(nproc) < 8 ? $(nproc) : 8 ))" >/dev/null
  rm -rf "$turbo"
  mkdir -p "$turbo/lib" "$turbo/include" "$turbo/doc"
  cp "$work_turbo/build/libjpeg.a" "$turbo/lib/"
  cp "$work_turbo/build/jconfig.h" "$src/jpeglib.h" "$src/jmorecfg.h" "$src/jerror.h" "$turbo/include/"
  cp "$src/LICENSE.md" "$src/README.ijg" "$turbo/doc/"
  echo "$turbo_version" >"$turbo/version"
  rm -rf "$work_turbo"
  echo "setup.sh: libjpeg-turbo $turbo_version in $turbo ($(( $(date +%s) - started )) s)"
fi

# Free Pascal's i386-win32 cross compiler and RTL, for the Pascal binding's host: Debian ships
# only the x86-64 compiler, but its fpc-source builds ppcross386 with the internal assembler and
# linker. The sources lack the compiler's message files: msg2inc makes them from the compiler's
# own errore.msg. Built once per fpc-source version into its own folder of the cache.
fpc_version=$(dpkg-query -W -f='${Version}' fpc-source-3.2.2)
fpc_cross=$cache/fpc-i386-win32-$fpc_version
if [ ! -x "$fpc_cross/bin/ppcross386" ] || [ ! -s "$fpc_cross/units/system.ppu" ]; then
  started=$(date +%s)
  work_fpc=$(mktemp -d)
  cp -r /usr/share/fpcsrc/3.2.2/compiler /usr/share/fpcsrc/3.2.2/rtl "$work_fpc/"
  mkdir -p "$work_fpc/bin" "$work_fpc/obj" "$work_fpc/units"
  (cd "$work_fpc/compiler/utils" && fpc -v0 -FE"$work_fpc/bin" msg2inc.pp >/dev/null)
  (cd "$work_fpc/compiler" &&
    "$work_fpc/bin/msg2inc" "$(dirname "$(readlink -f "$(command -v ppcx64)")")/msg/errore.msg" msg msg >/dev/null &&
    fpc -v0 -O2 -Xs -dI386 -dGDB -Fui386 -Fusystems -Fux86 -Fii386 -Fix86 -Fi. \
      -FU"$work_fpc/obj" -FE"$work_fpc/bin" -oppcross386 pp.pas >/dev/null)
  ppc=("$work_fpc/bin/ppcross386" -n -Twin32 -Pi386 -O2 -v0 -FU"$work_fpc/units" -Fu"$work_fpc/units"
       -Fi../inc -Fi../i386 -Fi../win -Fu../inc -Fu../i386 -Fu../win -Fu../objpas -Fi../objpas
       -Fu../win/wininc -Fi../win/wininc)
  (cd "$work_fpc/rtl/win32" &&
    "${ppc[@]}" -Us -Sg system.pp >/dev/null && "${ppc[@]}" ../inc/heaptrc.pp >/dev/null &&
    "${ppc[@]}" -I../objpas ../objpas/objpas.pp >/dev/null &&
    "${ppc[@]}" -Fi../objpas/sysutils -Fi../objpas/classes -I../win/wininc -I../inc buildrtl.pp >/dev/null)
  # Put in place whole, so a run of the tests never sees half of it.
  mkdir -p "$work_fpc/done/bin"
  cp "$work_fpc/bin/ppcross386" "$work_fpc/done/bin/"
  cp -r "$work_fpc/units" "$work_fpc/done/"
  rm -rf "$fpc_cross"
  mkdir -p "$cache"
  cp -r "$work_fpc/done" "$fpc_cross.partial.$$" && mv "$fpc_cross.partial.$$" "$fpc_cross"
  rm -rf "$work_fpc"
  echo "setup.sh: Free Pascal i386-win32 cross compiler in $fpc_cross ($(( $(date +%s) - started )) s)"
fi

# Sample pictures: frontal portraits for the simulated camera and pictures without faces.
# package|path inside the package|name in the cache
sample_list=(
  "python-matplotlib-data|usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg|grace_hopper.jpg"
  "python3-skimage|usr/lib/python3/dist-packages/skimage/data/astronaut.png|astronaut.png"
  "python3-skimage|usr/lib/python3/dist-packages/skimage/data/chelsea.png|chelsea.png"
  "python3-skimage|usr/lib/python3/dist-packages/skimage/data/coffee.png|coffee.png"
)
need_samples=0
for s in "${sample_list[@]}"; do
  [ -s "$samples/${s##*|}" ] || need_samples=1
done
if [ $need_samples -eq 1 ]; then
  mkdir -p "$samples"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  for pkg in $(printf '%s\n' "${sample_list[@]}" | cut -d'|' -f1 | sort -u); do
    (cd "$work" && apt-get download -q "$pkg" >/dev/null 2>&1) || {
      as_root apt-get update -q >/dev/null
      (cd "$work" && apt-get download -q "$pkg")
    }
    dpkg -x "$work/${pkg}"_*.deb "$work/x-$pkg"
  done
  for s in "${sample_list[@]}"; do
    IFS='|' read -r pkg path name <<<"$s"
    cp "$work/x-$pkg/$path" "$samples/$name"
  done
  echo "setup.sh: sample pictures in $samples"
fi
