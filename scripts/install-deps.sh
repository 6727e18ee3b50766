#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: when everything is present it says nothing and touches nothing.
# Every tool a test uses comes from here: in CI (CI=true) a test that skips
# because one of them is missing fails (tests/support/test_skip.h).
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config python3
  qt6-base-dev libqt6opengl6-dev qt6-image-formats-plugins
  libfreeimage-dev libfreeimageplus-dev libturbojpeg0-dev libjpeg62-turbo-dev
  libcurl4-openssl-dev libcurlpp-dev libssl-dev
  libtinyxml-dev librapidxml-dev libpugixml-dev
  libpng-dev zlib1g-dev libarchive-dev libglib2.0-dev
  # libtiff, for the TIFF samples FreeImage's reader drops (grey with alpha).
  libtiff-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk xvfb xauth xdotool xclip openbox imagemagick python3-pil libxcb1-dev libxcb-randr0-dev libgif-dev
  x11-utils gdb
  # PIL, an independent reader and writer of pictures for the tests.
  python3-pil
  # Mesa's software OpenGL, for the OpenGL device's tests under Xvfb; the
  # device's OpenGL ES 2 context on EGL's surfaceless display.
  libgl1-mesa-dri libglx-mesa0 libegl-mesa0 libegl-dev libgles-dev
  dbus-daemon libglib2.0-bin shared-mime-info xdg-utils qt6-translations-l10n
  clang libclang-rt-14-dev lld
  qt6-webengine-dev
  # An exFAT file system through FUSE on a loop device, for the save tests.
  exfat-fuse exfatprogs
  # More writers and readers of pictures, to judge our reads and writes by
  # tools other than PIL and ImageMagick; libjxr decodes JPEG XR.
  netpbm graphicsmagick libvips-tools libtiff-tools optipng pngcrush webp gifsicle
  icoutils libjxr-tools libjxr-dev openexr libimage-exiftool-perl libjpeg-turbo-progs
  apngasm python3-tifffile
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
