#!/usr/bin/env bash
# Installs the Debian 12 packages that building and running Orvista need (./run.sh), skipping
# the ones already present. The tests and the benchmarks have scripts of their own
# (install-test-deps.sh, install-bench-deps.sh). Lists: scripts/packages.sh.
set -euo pipefail
source "$(dirname "$0")/packages.sh"
install_missing install-deps "${run_packages[@]}"
