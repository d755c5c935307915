#!/usr/bin/env bash
# Installs what is missing, builds (warnings are errors) and runs every test.
#   --asan   the tests again under AddressSanitizer and UndefinedBehaviorSanitizer
#   --tsan   the network tests under ThreadSanitizer
#   --fuzz   each libFuzzer target for FUZZ_SECONDS (30) seconds
# CI (CI=true) runs all three passes.
set -euo pipefail
cd "$(dirname "$0")"

asan=0 tsan=0 fuzz=0
if [ "${CI:-}" = true ]; then asan=1 tsan=1 fuzz=1; fi
while [ $# -gt 0 ]; do
  case "$1" in
    --asan) asan=1 ;;
    --tsan) tsan=1 ;;
    --fuzz) fuzz=1 ;;
    *) break ;;
  esac
  shift
done

export QV_CMAKE_ARGS="-DQV_WERROR=ON"
[ "$fuzz" = 1 ] && export QV_WANT_CLANG=1
./scripts/setup.sh
ctest --preset dev -j "$(nproc)" --timeout 300 "$@"

if [ "$asan" = 1 ]; then
  QUORVANTELIS_PRESET=asan ./scripts/setup.sh
  # The text-fit check is about layout, which the plain pass covers; under
  # the sanitizers it would only take minutes.
  ctest --preset asan -j "$(nproc)" --timeout 600 -E "TextFit\\." "$@"
fi

if [ "$tsan" = 1 ]; then
  QUORVANTELIS_PRESET=tsan ./scripts/setup.sh
  ctest --preset tsan -j "$(nproc)" --timeout 600 "$@"
fi

if [ "$fuzz" = 1 ]; then
  QUORVANTELIS_PRESET=fuzz QV_CMAKE_ARGS="" ./scripts/setup.sh
  seconds="${FUZZ_SECONDS:-30}"
  for target in build-fuzz/bin/fuzz_*; do
    corpus="build-fuzz/corpus/$(basename "$target")"
    mkdir -p "$corpus"
    flags=() seeds=()
    dir="fuzz/seeds/$(basename "$target" | sed 's/^fuzz_//')"
    [ -d "$dir" ] && seeds+=("$dir")
    # The station's header bombs are 64 KB long.
    [ "$(basename "$target")" = fuzz_StationMessage ] && flags+=(-max_len=65536)
    echo "fuzz: $(basename "$target") for ${seconds}s"
    "$target" -max_total_time="$seconds" -print_final_stats=0 "${flags[@]}" "$corpus" "${seeds[@]}" 2>"build-fuzz/$(basename "$target").log" \
      || { tail -50 "build-fuzz/$(basename "$target").log"; echo "fuzz: $(basename "$target") found a fault"; exit 1; }
  done
  echo "fuzz: no target found anything"
fi
