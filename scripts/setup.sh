#!/usr/bin/env bash
# Shared set-up of run.sh and test.sh: installs the Debian packages that are missing,
# then configures and builds the one CMake build in ./build (CMAKE_ARGS are passed to the configure).
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/common.sh"

ensure_packages "${PACKAGES[@]}"

# shellcheck disable=SC2086 # CMAKE_ARGS holds several arguments
cmake -S "$ROOT" -B "$BUILD_DIR" ${CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" -j "$(nproc)"
