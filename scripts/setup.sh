#!/usr/bin/env bash
# Installs what building and testing ZrvPelorin needs on Debian bookworm, and only what is
# missing: the MinGW-w64 cross compiler, CMake, Wine (32-bit), Xvfb, GoogleTest sources, the
# cascade data of opencv-data; then extracts sample pictures from Debian packages into the
# cache folder (never installed, never committed). Idempotent; run as root (or with sudo).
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
  xvfb xauth x11-utils
  googletest libgtest-dev libjpeg-dev libpng-dev
  opencv-data
  lld zip unzip
  ca-certificates
)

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
