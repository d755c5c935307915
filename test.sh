#!/usr/bin/env bash
# Installs what is missing, builds (warnings are errors) and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
export QV_CMAKE_ARGS="-DQV_WERROR=ON"
./scripts/setup.sh
ctest --preset dev -j "$(nproc)" --timeout 300 "$@"
