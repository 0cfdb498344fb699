#!/usr/bin/env bash
# Sets up a fresh Debian machine (packages, configure, build) and starts the program.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/setup.sh"
in_display "$BUILD_DIR/src/vantrel"
