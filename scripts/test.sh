#!/usr/bin/env bash
# Sets up a fresh Debian machine if needed, builds both editions of every
# library and runs every test: the normal build, the bounded fuzzing runs,
# and the sanitizer build (address and undefined behaviour).
#
#   scripts/test.sh [--quick] [-j N]
#
#   --quick       the normal build (build/) and its tests only
#   -j N          N build and test jobs at once (default: QOLM_JOBS, else
#                 every core); the fuzz targets run QOLM_FUZZ_JOBS at once
#                 (default: the same)
#   -h, --help    this text
#
# QOLM_FUZZ_SECONDS sets the time of each fuzzing run (default 60). The
# builds are build/ (RelWithDebInfo), build-fuzz/ (clang, libFuzzer),
# build-asan/ (address and undefined-behaviour sanitizers) and build-tsan/
# (thread sanitizer).
#
# Exit status: 0 every build and test passed, 1 a build or test failed or
# a package is missing, 2 a wrong command line.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/options.sh
name=test
mode=all
jobs=${QOLM_JOBS:-$(nproc)}
while [ $# -gt 0 ]; do
  common_option "$@" && { shift "$taken"; continue; }
  case $1 in
    --quick) mode=quick; shift ;;
    *) unknown_option "$1" ;;
  esac
done
check_jobs

packages=(cmake ninja-build g++ binutils libgtest-dev libgmock-dev libbenchmark-dev libexpat1-dev clang libclang-rt-14-dev espeak-ng libespeak-ng-dev sox python3 wamerican)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi

build() {  # dir, cmake options...
  local dir=$1
  shift
  # CMake's own configure lines stay quiet; the project's ("qolm: <target>
  # has no sources yet; not built"), warnings and errors are shown.
  cmake -S . -B "$dir" -G Ninja "$@" | { grep '^-- qolm:' || true; }
  cmake --build "$dir" -j "$jobs"
}

build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300
[ "$mode" = quick ] && exit 0

build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQOLM_FUZZ=ON
QOLM_FUZZ_JOBS=${QOLM_FUZZ_JOBS:-$jobs} scripts/fuzz.sh build-fuzz "${QOLM_FUZZ_SECONDS:-60}"

build build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOLM_SANITIZE=ON -DQOLM_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 600

# The tests that run several threads (CTest label "threads"), under the
# thread sanitizer; only their executables are built, so the stage is short.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOLM_TSAN=ON -DQOLM_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target qolm_thread_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan -L threads -j "$jobs" --output-on-failure --timeout 300
