#!/usr/bin/env bash
# Installs what is missing, builds, and starts the application.
#   ./run.sh            with a display: the demo (test camera where there is
#                       no real one, a station built in on this computer);
#                       without one: the walkthrough of the whole road into
#                       out/walkthrough/, a screenshot per step
#   ./run.sh ARGS...    the application with these arguments (--help lists them)
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
if [ $# -gt 0 ]; then
  exec ./build/bin/quorvantelis "$@"
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/bin/quorvantelis --demo
fi
rm -rf out/walkthrough
exec ./build/bin/quorvantelis --walkthrough out/walkthrough
