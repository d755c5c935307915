#!/usr/bin/env bash
# Installs what is missing, builds (warnings are errors) and runs every test.
#   --asan   the tests again under AddressSanitizer and UndefinedBehaviorSanitizer
#   --tsan   the network tests under ThreadSanitizer
#   --fuzz   each libFuzzer target for FUZZ_SECONDS (30) seconds
# CI (CI=true) runs all three passes.
# CMAKE_BUILD_PARALLEL_LEVEL limits the build's jobs, CTEST_PARALLEL_LEVEL
# the tests' (by default the build's limit, else one per processor).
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

[ "$fuzz" = 1 ] && export QV_WANT_CLANG=1

# ctest counts a test that skips (GoogleTest's "[  SKIPPED ]") as no
# failure. A skip means a part of the set-up is missing, so under CI it
# fails the run; elsewhere the skipped tests are named at the end.
skipped="$(mktemp)"
report_skipped() {
  if [ -s "$skipped" ]; then
    echo
    echo "Skipped tests (a part of the set-up is missing; scripts/setup.sh installs it):"
    sed 's/^/  /' "$skipped"
  fi
  rm -f "$skipped"
}
trap report_skipped EXIT

# run_ctest PASS ARGS...: ctest with ARGS, noting the tests it skipped.
run_ctest() {
  local pass="$1" log rc=0
  shift
  log="$(mktemp)"
  ctest "$@" 2>&1 | tee "$log" || rc=$?
  sed -nE "s/^[[:space:]]*[0-9]+ - (.*) \(Skipped\)\$/$pass: \1/p" "$log" >>"$skipped"
  rm -f "$log"
  [ "$rc" = 0 ] || exit "$rc"
  if [ "${CI:-}" = true ] && grep -q "^$pass: " "$skipped"; then
    echo "CI: the $pass pass skipped tests, which fails the run"
    exit 1
  fi
}

jobs="${CTEST_PARALLEL_LEVEL:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}"

./scripts/setup.sh
run_ctest plain --preset dev -j "$jobs" --timeout 300 "$@"

if [ "$asan" = 1 ]; then
  QUORVANTELIS_PRESET=asan ./scripts/setup.sh
  # The text-fit check is about layout, which the plain pass covers; under
  # the sanitizers it would only take minutes. Out of descriptors, the
  # undefined-behaviour checker cannot open the pipe it reads memory through
  # and reports every virtual call as a fault: the station's descriptor
  # exhaustion is the plain pass's.
  run_ctest asan --preset asan -j "$jobs" --timeout 600 -E "TextFit\\.|StationProcess\\.OutOfDescriptors" "$@"
fi

if [ "$tsan" = 1 ]; then
  QUORVANTELIS_PRESET=tsan ./scripts/setup.sh
  run_ctest tsan --preset tsan -j "$jobs" --timeout 600 "$@"
fi

if [ "$fuzz" = 1 ]; then
  QUORVANTELIS_PRESET=fuzz QV_CMAKE_ARGS="" ./scripts/setup.sh
  seconds="${FUZZ_SECONDS:-30}"
  faults=build-fuzz/faults
  rm -f "$faults"
  # fuzz_one TARGET: one libFuzzer target for $seconds; a find is noted in $faults.
  fuzz_one() {
    local target="$1" name corpus seeds=() flags=()
    name="$(basename "$target")"
    corpus="build-fuzz/corpus/$name"
    mkdir -p "$corpus"
    # Committed seeds are read, never written: new finds go to the corpus.
    [ -d "fuzz/seeds/${name#fuzz_}" ] && seeds=("fuzz/seeds/${name#fuzz_}")
    # The station's header bombs are 64 KB long.
    [ "$name" = fuzz_StationMessage ] && flags=(-max_len=65536)
    "$target" -max_total_time="$seconds" -print_final_stats=0 "${flags[@]}" "$corpus" "${seeds[@]}" 2>"build-fuzz/$name.log" \
      || echo "$name" >>"$faults"
  }
  # Each target is one thread: as many at once as there are test jobs.
  running=0
  for target in build-fuzz/bin/fuzz_*; do
    if [ "$running" -ge "$jobs" ]; then
      wait -n || true
      running=$((running - 1))
    fi
    echo "fuzz: $(basename "$target") for ${seconds}s"
    fuzz_one "$target" &
    running=$((running + 1))
  done
  wait
  if [ -s "$faults" ]; then
    while read -r name; do
      tail -50 "build-fuzz/$name.log"
      echo "fuzz: $name found a fault"
    done <"$faults"
    exit 1
  fi
  echo "fuzz: no target found anything"
fi
