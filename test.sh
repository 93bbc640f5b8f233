#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer + UndefinedBehaviorSanitizer and runs
# the whole test suite under a virtual X server. The benchmarks are built too (not run), so that
# none of them breaks unseen.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-test-deps.sh
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVISTA_SANITIZE=ON \
  -DORVISTA_BUILD_TESTS=ON -DORVISTA_BUILD_BENCH=ON
cmake --build build-asan
# The streaming-thread hand-off and teardown tests, the capture-driver source's capture thread
# and the kernel flag mask (label tsan) again under ThreadSanitizer.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVISTA_SANITIZE=OFF -DORVISTA_TSAN=ON \
  -DORVISTA_BUILD_TESTS=ON -DORVISTA_BUILD_BENCH=OFF
cmake --build build-tsan --target dx_source_tests vfw_tap_tests cpu_flags_tests record_handoff_tests \
  histogram_counter_tests
ctest --test-dir build-tsan -L tsan --output-on-failure
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  ctest --test-dir build-asan --output-on-failure -j2 "$@"
