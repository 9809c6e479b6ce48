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

# Damaged directories: XDIR points at A.TXT's data, SUB\KID\UP at SUB (an ancestor).
img="$out/fat12-cross.img"
cp "$out/fat12-s1.img" "$img"
mmd -i "$img" ::XDIR ::SUB/KID/UP
python3 - "$img" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
bps, spc, reserved, fats, root_entries = struct.unpack_from("<HBHBH", data, 11)
fat_sectors = struct.unpack_from("<H", data, 22)[0]
root = (reserved + fats * fat_sectors) * bps
data_start = root + root_entries * 32

def entries(offset, count):
    return {bytes(data[offset + 32 * k:offset + 32 * k + 11]): offset + 32 * k for k in range(count)}

def cluster(at):
    return struct.unpack_from("<H", data, at + 26)[0]

def dir_at(c):
    return data_start + (c - 2) * spc * bps

top = entries(root, root_entries)
sub = top[b"SUB        "]
kid = entries(dir_at(cluster(sub)), 16)[b"KID        "]
up = entries(dir_at(cluster(kid)), 16)[b"UP         "]
struct.pack_into("<H", data, top[b"XDIR       "] + 26, cluster(top[b"A       TXT"]))
struct.pack_into("<H", data, up + 26, cluster(sub))
open(sys.argv[1], "wb").write(data)
PY
