#!/usr/bin/env bash
# Checks the project against the real sensor driver library: builds libfreenect2 from its source
# archive twice (its default build, and one with ENABLE_CXX11, whose timed waits honour their
# time-out), installs each into a folder under the build tree, and against each configures and
# builds the project with VANTREL_SENSOR_DRIVER=libfreenect2 and runs its tests with CTest (every
# test that needs no virtual bus; no sensor needs to be attached).
# Usage: scripts/test-libfreenect2.sh ARCHIVE   (the library's .tar.gz, holding libfreenect2/)
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/common.sh"

if [ "$#" -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 ARCHIVE (libfreenect2's source archive)" >&2
  exit 2
fi
ARCHIVE="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"

ensure_packages "${PACKAGES[@]}" libusb-1.0-0-dev libturbojpeg0-dev

WORK="$BUILD_DIR/libfreenect2"
rm -rf "$WORK/source"
mkdir -p "$WORK/source"
tar xzf "$ARCHIVE" -C "$WORK/source"
SOURCE="$WORK/source/libfreenect2"

for variant in default cxx11; do
  echo "== libfreenect2, $variant build"
  options=()
  if [ "$variant" = cxx11 ]; then options+=(-DENABLE_CXX11=ON); fi
  prefix="$WORK/$variant/prefix"
  log="$WORK/$variant/library.log"
  mkdir -p "$WORK/$variant"
  # The library's own output goes to a log, shown only when its build fails.
  if ! { cmake -S "$SOURCE" -B "$WORK/$variant/library" -DCMAKE_BUILD_TYPE=Release -DBUILD_EXAMPLES=OFF \
           -DBUILD_OPENNI2_DRIVER=OFF -DENABLE_OPENCL=OFF -DENABLE_CUDA=OFF -DENABLE_VAAPI=OFF \
           -DENABLE_TEGRAJPEG=OFF -DCMAKE_INSTALL_PREFIX="$prefix" "${options[@]}" &&
         cmake --build "$WORK/$variant/library" -j "$(nproc)" &&
         cmake --install "$WORK/$variant/library"; } >"$log" 2>&1; then
    tail -n 50 "$log" >&2
    echo "libfreenect2 ($variant) failed to build: $log" >&2
    exit 1
  fi
  grep -E "^#define LIBFREENECT2_(THREADING|WITH)_" "$prefix/include/libfreenect2/config.h"

  echo "== the project on libfreenect2, $variant build"
  cmake -S "$ROOT" -B "$WORK/$variant/vantrel" -DVANTREL_SENSOR_DRIVER=libfreenect2 \
    -Dfreenect2_DIR="$prefix/lib/cmake/freenect2"
  cmake --build "$WORK/$variant/vantrel" -j "$(nproc)"
  in_display ctest --test-dir "$WORK/$variant/vantrel" --output-on-failure -j "$(nproc)"
done
echo "libfreenect2 check passed: default and cxx11 builds"
