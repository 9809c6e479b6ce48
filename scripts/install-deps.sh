#!/usr/bin/env bash
# Installs the Debian packages kronset needs, when they are missing:
#   scripts/install-deps.sh demo   what the demo needs (build the Linux program and its message
#                                  catalogues, make FAT images)
#   scripts/install-deps.sh        everything building and testing needs (DOS runs, fuzzing,
#                                  benchmarks, packaging and the man page lint included)
set -euo pipefail
demo=(g++ cmake make gettext mtools dosfstools)
tests=(python3 libgtest-dev strace fdisk dosbox clang libclang-rt-14-dev gnuplot-nox hyperfine
       qemu-system-x86 nasm man-db mandoc time e2fsprogs dpkg-dev binutils util-linux lintian zsh
       forensics-samples-vfat)
case "${1:-test}" in
  demo) packages=("${demo[@]}") ;;
  test) packages=("${demo[@]}" "${tests[@]}") ;;
  *) echo "usage: $0 [demo|test]" >&2; exit 2 ;;
esac
# Another apt or dpkg at work (an unattended upgrade, a second session) holds its locks: wait for
# it, up to KRONSET_APT_WAIT seconds (default 30 minutes), asking again every KRONSET_APT_RETRY
# seconds (default 10), instead of failing at once.
apt_waiting() {
  local deadline=$((SECONDS + ${KRONSET_APT_WAIT:-1800})) err
  err=$(mktemp)
  while :; do
    if $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=60 "$@" 2>"$err"; then
      rm -f "$err"
      return 0
    fi
    if grep -qE "Could not get lock|Unable to acquire|Unable to lock" "$err" && [ $SECONDS -lt $deadline ]; then
      echo "waiting for another package manager to finish ($(grep -m1 -oE "held by process [0-9]+( \\([^)]*\\))?" "$err" || echo "a lock is held"))" >&2
      sleep "${KRONSET_APT_RETRY:-10}"
      continue
    fi
    cat "$err" >&2
    rm -f "$err"
    return 1
  done
}
SUDO=; [ "$(id -u)" -eq 0 ] || SUDO=sudo
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  apt_waiting update -qq
  recommends=(); [ "${1:-test}" = demo ] && recommends=(--no-install-recommends)
  apt_waiting install -y -qq "${recommends[@]}" "${missing[@]}" >/dev/null
fi
