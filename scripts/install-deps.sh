#!/usr/bin/env bash
# Installs the Debian packages that building and testing kronset need, when they are missing.
set -euo pipefail
packages=(g++ cmake make python3 libgtest-dev mtools dosfstools fdisk dosbox clang
          libclang-rt-14-dev gnuplot-nox strace hyperfine qemu-system-x86 nasm man-db time e2fsprogs)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
