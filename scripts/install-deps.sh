#!/usr/bin/env bash
# Installs the Debian packages kronset needs, when they are missing:
#   scripts/install-deps.sh demo   what the demo needs (build the Linux program and its message
#                                  catalogues, make FAT images)
#   scripts/install-deps.sh        everything building and testing needs (DOS runs, fuzzing,
#                                  benchmarks, packaging and the man page lint included)
set -euo pipefail
demo=(g++ cmake make gettext mtools dosfstools)
tests=(python3 libgtest-dev strace fdisk dosbox clang libclang-rt-14-dev gnuplot-nox hyperfine
       qemu-system-x86 nasm man-db mandoc time e2fsprogs dpkg-dev binutils util-linux)
case "${1:-test}" in
  demo) packages=("${demo[@]}") ;;
  test) packages=("${demo[@]}" "${tests[@]}") ;;
  *) echo "usage: $0 [demo|test]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  recommends=(); [ "${1:-test}" = demo ] && recommends=(--no-install-recommends)
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${recommends[@]}" "${missing[@]}" >/dev/null
fi
