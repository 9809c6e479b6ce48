#!/usr/bin/env bash
# Seeds for the damaged-image fuzzer: small FAT12 images with the names its command lines use.
set -euo pipefail
out=$1
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export MTOOLS_SKIP_CHECK=1 TZ=UTC
echo text >"$tmp/a.txt"
for clusters in 1 2; do
  img="$out/fat12-s$clusters.img"
  rm -f "$img"
  mkfs.fat -C -F 12 -s "$clusters" -r 32 -i 1234ABCD --invariant "$img" 40 >/dev/null
  mmd -i "$img" ::SUB ::SUB/KID
  mcopy -i "$img" "$tmp/a.txt" ::A.TXT
  mcopy -i "$img" "$tmp/a.txt" ::SUB/B.TXT
  mcopy -i "$img" "$tmp/a.txt" "::Long file name.txt"
  mlabel -i "$img" ::FUZZ
done
