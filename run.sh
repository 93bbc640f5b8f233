#!/usr/bin/env bash
# Installs what is missing, builds Orvista (optimised) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/install-bench-deps.sh  # the benchmarks are built below
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVISTA_BUILD_TESTS=OFF -DORVISTA_BUILD_BENCH=ON
cmake --build build
exec build/src/app/orvista "$@"
