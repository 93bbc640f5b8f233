#!/usr/bin/env bash
# Installs the Debian 12 packages that building the benchmarks needs, skipping the ones already
# present: the program's, the benchmark library and the yardsticks libyuv and OpenCV that the
# decoder and convolution rows are compared with. The program and the tests never link the
# yardsticks. Lists: scripts/packages.sh.
set -euo pipefail
source "$(dirname "$0")/packages.sh"
install_missing install-bench-deps "${run_packages[@]}" "${bench_packages[@]}"
