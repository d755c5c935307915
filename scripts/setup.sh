#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then
# configures and builds. Shared by ./run.sh and ./test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  cmake ninja-build g++ pkg-config
  libasio-dev libpugixml-dev libexpat1-dev libturbojpeg0-dev libjpeg62-turbo-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev fonts-dejavu-core
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libgtest-dev libgmock-dev libbenchmark-dev
  iproute2 util-linux xvfb xauth xdotool
  libssl-dev
  nftables vde-switch vde-wirefilter
  libdcmtk-dev orthanc dicom3tools python3-pydicom
  libqrencode-dev tcpdump faketime
)
# libFuzzer comes with clang; only the fuzz pass needs it.
[ "${QV_WANT_CLANG:-0}" = 1 ] && PACKAGES+=(clang)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  # The tests start Orthanc themselves in a private network namespace; the
  # service the package enables would listen on every interface and store
  # from anyone, so an Orthanc installed here for the tests does not run.
  if [[ " ${missing[*]} " == *" orthanc "* ]] && command -v systemctl >/dev/null; then
    "${sudo_cmd[@]}" systemctl disable --now orthanc >/dev/null 2>&1 || true
  fi
fi

preset="${QUORVANTELIS_PRESET:-dev}"
# Warnings are errors for ./run.sh and ./test.sh alike: the same flags give
# the same compile commands, so either one reuses the other's build.
# QV_CMAKE_ARGS replaces them (empty: none).
cmake_args="${QV_CMAKE_ARGS--DQV_WERROR=ON}"
if [ "${SETUP_SKIP_BUILD:-0}" != 1 ]; then
  # cmake --build runs $CMAKE_BUILD_PARALLEL_LEVEL jobs when it is set.
  # shellcheck disable=SC2086
  cmake --preset "$preset" $cmake_args >/dev/null
  cmake --build --preset "$preset"
fi
