#!/usr/bin/env bash
# Installs the Debian 12 packages that ./test.sh needs, skipping the ones already present: the
# program's, the tests' and, since the test build builds every benchmark too, the benchmarks'.
# Lists: scripts/packages.sh.
set -euo pipefail
source "$(dirname "$0")/packages.sh"
add_foreign_architecture arm64  # libhwy-dev:arm64, libgtest-dev:arm64
install_missing install-test-deps "${run_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}"
