#!/usr/bin/env bash
# Installs the Debian 12 packages that only the benchmarks use: the reference libraries the
# decoder and convolution rows are compared with. The program and the tests never link them.
# Non-interactive; skips what is present; waits for the package lock held by another apt.
set -euo pipefail

packages=(
  libyuv-dev
  libopencv-core-dev libopencv-imgproc-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
echo "install-bench-deps: installing ${missing[*]}"
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
