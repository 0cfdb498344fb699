#!/usr/bin/env bash
# Sets up a fresh Debian machine (packages, configure, build) and starts the program, on the default
# virtual sensor unless LIBFREENECT2_VIRTUAL lists others (see README.md).
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/setup.sh"
in_display "$BUILD_DIR/src/vantrel"
