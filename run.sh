#!/usr/bin/env bash
# Installs what is missing, builds, and starts the application. Without a
# display it renders one frame offscreen and prints where the PNG is.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
exec ./build/bin/quorvantelis "$@"
