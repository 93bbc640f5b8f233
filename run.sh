#!/usr/bin/env bash
# Installs what is missing, builds Orvista (optimised) and starts it. The first start shows the
# setup wizard, which installs the program for the user; from then on every run installs the
# program just built over that installation (same folder, same shortcuts) and starts the installed
# copy.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh  # what building and running the program needs, nothing more
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVISTA_BUILD_TESTS=OFF -DORVISTA_BUILD_BENCH=OFF
cmake --build build

program=build/src/app/Orvista
# The installation record, where the program looks for it ($XDG_DATA_HOME when it is absolute).
data_home="${XDG_DATA_HOME:-}"
[[ "$data_home" == /* ]] || data_home="$HOME/.local/share"
record="$data_home/zelnora/Orvista/setup.xml"

if [[ ! -f "$record" ]]; then
  # Not installed: the program shows its setup wizard and ends after it.
  "$program"
  [[ -f "$record" ]] || exit 0  # left without installing
fi
installed="$("$program" --update-installation)"
exec "$installed" "$@"
