#!/usr/bin/env bash
# Installs what is missing, builds (warnings are errors) and runs every test.
# In CI (CI=true), or with --asan, the tests run a second time under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"

asan=0
[ "${CI:-}" = true ] && asan=1
if [ "${1:-}" = --asan ]; then
  asan=1
  shift
fi

export QV_CMAKE_ARGS="-DQV_WERROR=ON"
./scripts/setup.sh
ctest --preset dev -j "$(nproc)" --timeout 300 "$@"

if [ "$asan" = 1 ]; then
  QUORVANTELIS_PRESET=asan ./scripts/setup.sh
  ctest --preset asan -j "$(nproc)" --timeout 600 "$@"
fi
