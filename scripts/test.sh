#!/usr/bin/env bash
# Sets up a fresh Debian machine (packages, configure, build) and runs every test with CTest.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/setup.sh"
in_display ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
