#!/usr/bin/env bash
# Installs what the build needs, then builds and runs every test: the Release build, the same tests under
# AddressSanitizer + UndefinedBehaviorSanitizer and under ThreadSanitizer, and a bounded run of every fuzz target.
# The tests run under a virtual display (xvfb-run): window tests and the end-to-end test of the program need one;
# the end-to-end test starts and stops its own JACK dummy server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

bash scripts/install-deps.sh

configure_and_test () {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest -j"$jobs" --timeout 600 --output-on-failure)
}

echo "== Release build and tests"
configure_and_test build/release -DCMAKE_BUILD_TYPE=Release -DVESKA_WERROR=ON

echo "== Amplifier network, convolution and chain tests again on the portable kernels (the build picks AVX2 where it can)"
(cd build/release && VESKA_DSP_KERNELS=plain ctest -j"$jobs" --timeout 600 --output-on-failure \
  -R 'Amp|Lstm|Chain|InputModes|RealTimeSafety|Convolution|CabIRFiles|CabGain')

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  configure_and_test build/asan -DCMAKE_BUILD_TYPE=Debug -DVESKA_SANITIZE=address,undefined -DVESKA_BUILD_BENCH=OFF

echo "== ThreadSanitizer"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp" \
  configure_and_test build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESKA_SANITIZE=thread -DVESKA_BUILD_BENCH=OFF

echo "== Fuzz targets (bounded)"
CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVESKA_FUZZ=ON -DVESKA_BUILD_TESTS=OFF -DVESKA_BUILD_BENCH=OFF
cmake --build build/fuzz -j"$jobs"
bash scripts/run-fuzzers.sh build/fuzz "${VESKA_FUZZ_SECONDS:-30}"
