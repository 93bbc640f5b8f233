#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer + UndefinedBehaviorSanitizer and runs
# the whole test suite under a virtual X server. The benchmarks are built too (not run), so that
# none of them breaks unseen. The pixel kernels and their tests are also cross-built for 64-bit
# ARM (kernels only, no Qt) and run under qemu-aarch64 at every Highway target it emulates (SVE2,
# SVE, NEON; SVE2_128 and SVE_256 with those vector lengths), on the documented sample of the
# exhaustive cases (ORVISTA_SAMPLED_KERNEL_TESTS=1, see tests/image/kernel_test_support.h). The
# fuzz targets are built once more with Clang as libFuzzer programs (a small tree of only them
# and their libraries) and each fuzzes for a few seconds from its seeds; a crash fails the run.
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
  histogram_counter_tests indi_handoff_tests
ctest --test-dir build-tsan -L tsan --output-on-failure
# The kernels on 64-bit ARM: one cross build, the tests under qemu-aarch64 with three emulated
# processors: 512-bit SVE2 (SVE2, SVE, NEON), 128-bit SVE2 (SVE2_128) and 256-bit SVE (SVE_256).
cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE=Release -DORVISTA_KERNELS_ONLY=ON
cmake --build build-arm64
for cpu in max max,sve-default-vector-length=16 max,sve-default-vector-length=32; do
  echo "kernel tests under qemu-aarch64 -cpu $cpu"
  QEMU_CPU="$cpu" ORVISTA_SAMPLED_KERNEL_TESTS=1 \
    ctest --test-dir build-arm64 --output-on-failure -j2
done
# The fuzz targets under libFuzzer (tests/fuzz/CMakeLists.txt): MJPG, the raw formats and the
# FITS reader, ORVISTA_FUZZ_SECONDS (5) each, under AddressSanitizer and UBSan.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVISTA_FUZZ_ONLY=ON
cmake --build build-fuzz
ctest --test-dir build-fuzz --output-on-failure -j2
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  ctest --test-dir build-asan --output-on-failure -j2 "$@"
