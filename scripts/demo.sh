#!/usr/bin/env bash
# The main job on a ready-made example: a FAT16 image with files and a directory, made by mkfs.fat
# and mtools, stamped by kronset, then read back with mdir and checked with fsck.fat -n.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh demo    # g++, cmake, make, gettext, mtools, dosfstools: nothing the tests alone need
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKRONSET_TESTS=OFF >/dev/null
cmake --build build -j "${JOBS:-2}" --target kronset >/dev/null
export MTOOLS_SKIP_CHECK=1 TZ=UTC
img=build/example.img
rm -f "$img"
mkfs.fat -C -F 16 -n EXAMPLE "$img" 16384 >/dev/null
printf 'hello\r\n' >build/readme.txt
printf 'notes\r\n' >build/notes.txt
touch -d '2024-03-05 08:30' build/readme.txt build/notes.txt
mcopy -m -i "$img" build/readme.txt ::README.TXT
mcopy -m -i "$img" build/notes.txt ::NOTES.TXT
mmd -i "$img" ::SUB ::SUB/INNER
mcopy -m -i "$img" build/notes.txt ::SUB/DATA.TXT

# The root and SUB with its "." and "..", without mdir's headers and totals.
listing() { mdir -i "$img" ::/ ::/SUB | grep -v -e '^ ' -e '^$' -e '^Total'; }

echo "== $img before"
listing
echo "== kronset --image $img /g1.1.2000 /v12.00.00 '*.TXT' SUB"
build/kronset --image "$img" /g1.1.2000 /v12.00.00 '*.TXT' SUB
echo "(exit status $?: every target stamped)"
echo "== after: the files, SUB, and SUB's \".\" and \"..\" carry the new stamp; SUB's contents keep theirs"
listing
echo "== fsck.fat -n $img"
fsck.fat -n "$img"
