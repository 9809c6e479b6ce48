#!/usr/bin/env bash
# The main job on a ready-made example: a FAT16 image with files and a directory, stamped by
# kronset, then read back with mtools.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${JOBS:-2}" --target kronset >/dev/null
img=build/example.img
rm -f "$img"
mkfs.fat -C -F 16 -n EXAMPLE "$img" 16384 >/dev/null
export MTOOLS_SKIP_CHECK=1
printf 'hello\r\n' >build/readme.txt
printf 'notes\r\n' >build/notes.txt
mcopy -i "$img" build/readme.txt ::README.TXT
mcopy -i "$img" build/notes.txt ::NOTES.TXT
mmd -i "$img" ::SUB ::SUB/INNER
mcopy -i "$img" build/notes.txt ::SUB/DATA.TXT
echo "== before"
mdir -i "$img" ::
echo "== kronset --image $img /g1.1.2000 /v12.00.00 '*.TXT' SUB /i"
build/kronset --image "$img" /g1.1.2000 /v12.00.00 '*.TXT' SUB /i
echo "== after"
mdir -i "$img" ::
mdir -a -i "$img" ::SUB
fsck.fat -n "$img"
