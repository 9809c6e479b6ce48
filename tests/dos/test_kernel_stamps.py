"""KRONSET.COM on a real DOS kernel (QEMU: MS-DOS 4.00, FreeDOS or Enhanced DR-DOS): stamps that
really reach the disk, on FAT12, FAT16 (below and above 65535 sectors) and FAT32 (not on MS-DOS
4.00, which has none). One boot per volume kind runs four command lines:
  1. a file and a directory in DOS mode: the directory's entry, its "." and its "..";
  2. a directory in UNIX mode: its entry, its "." and its children's ".." (not its own "..");
  3. the volume label: DOS cannot open it, so the sector method takes over (the fallback);
  4. a wildcard over the files of a subdirectory.
Afterwards the image is read from outside: the stamps with our FAT reader and with mdir, the
volume with fsck.fat -n, and every byte that changed must lie in the time or date word of an
entry.

FAT32 once more with a boot sector that says version 1.0: the kernels take the volume in, the
program refuses to read its layout from that sector (as it does on Enhanced DR-DOS, whose AX=7302h
counts every free cluster first) and asks the kernel's AX=7302h instead.
"""
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import realdos  # noqa: E402
from fatimage import ATTR_DIRECTORY, ATTR_LABEL, changed_ranges, stamp_words_only  # noqa: E402

KRONSET_COM = os.environ.get("KRONSET_COM", "build/KRONSET.COM")

setUpModule, tearDownModule = realdos.setUpModule, realdos.tearDownModule


def packed(y, mo, d, h, mi, s):
    return ((y - 1980) << 25 | mo << 21 | d << 16 | h << 11 | mi << 5 | s // 2)


RUNS = [  # (options, targets, stamp)
    ("/g1.2.2003 /v4.05.06", "{d}FILE.TXT {d}DIRA", packed(2003, 2, 1, 4, 5, 6)),
    ("/u /g2.3.2004 /v5.06.08", "{d}DIRB", packed(2004, 3, 2, 5, 6, 8)),
    ("/g3.4.2005 /v6.07.10", "{d}{label}", packed(2005, 4, 3, 6, 7, 10)),
    ("/g4.5.2006 /v7.08.12", "{d}DIRA\\*.TXT", packed(2006, 5, 4, 7, 8, 12)),
]


def fill(volume):
    for name in ("FILE.TXT", "OTHER.TXT"):
        volume.put(name, b"payload\n")
    volume.mkdir("DIRA", "DIRA/KID1", "DIRB", "DIRB/KID1", "DIRB/KID2")
    for name in ("DIRA/A.TXT", "DIRA/B.TXT", "DIRB/C.TXT"):
        volume.put(name, b"payload\n")


def used_slots(volume, path=""):
    """Every slot in use (deleted and long-name slots too) of every directory of the volume."""
    for slot in volume.slots(path):
        if slot.is_end:
            return
        yield slot
        if slot.is_live and slot.attr & ATTR_DIRECTORY and not slot.short_name.startswith("."):
            yield from used_slots(volume, path + "/" + slot.short_name)


class Stamps(unittest.TestCase):
    def check_kind(self, kind, label, version=0):
        data = realdos.DOS.image(kind, kind + "-data.img")
        fill(data)
        if version:
            for sector in (0, data.layout.backup_boot_sector):
                data.write(sector * 512 + 0x2A, version.to_bytes(2, "little"))
        floppy = data.offset == 0
        letter = "B:" if floppy else "D:"
        before = data.snapshot()

        def stamp_of(path):
            return data.entry(path).stamp

        kept = {p: stamp_of(p) for p in ("DIRA\\KID1\\..", "DIRB\\..", "DIRB\\C.TXT", "OTHER.TXT")}
        scratch = realdos.DOS.image("fat16s", kind + "-scratch.img")
        lines = [b"@echo off"]
        for n, (options, targets, _) in enumerate(RUNS, 1):
            args = options + " " + targets.format(d=letter + "\\", label=label)
            lines.append(("KRONSET %s >O%d.TXT" % (args, n)).encode())
        if floppy:
            realdos.DOS.run_batch(lines, scratch, files=[KRONSET_COM], floppy=data.path)
        else:
            realdos.DOS.run_batch(lines, scratch, files=[KRONSET_COM], images=[data.path])
        out = [scratch.get("O%d.TXT" % n).decode("cp437") for n in range(1, 5)]
        self.assertEqual(out, ["Datei FILE.TXT okay.\r\nVerzeichnis DIRA okay.\r\n",
                               "Verzeichnis DIRB okay.\r\n",
                               "Datei %s okay.\r\n" % label,
                               "Datei A.TXT okay.\r\nDatei B.TXT okay.\r\n"])
        s1, s2, s3, s4 = (stamp for _, _, stamp in RUNS)
        expect = {"FILE.TXT": s1, "DIRA": s1, "DIRA\\.": s1, "DIRA\\..": s1,
                  "DIRB": s2, "DIRB\\.": s2, "DIRB\\KID1\\..": s2, "DIRB\\KID2\\..": s2,
                  "DIRA\\A.TXT": s4, "DIRA\\B.TXT": s4, **kept}
        for path, want in expect.items():
            self.assertEqual(stamp_of(path), want, (kind, path))
        self.assertEqual(next(e for e in data.entries() if e.attr & ATTR_LABEL).stamp, s3)
        # Every changed byte is part of an entry's time or date word.
        changed = realdos.DOS.bookkeeping(changed_ranges(before, data.snapshot()), data)
        self.assertTrue(changed)
        self.assertTrue(stamp_words_only(changed, list(used_slots(data))), (kind, changed))
        # From outside once more: mdir's listing and a clean fsck.
        listing = subprocess.run(["mdir", "-i", data.mtools_image, "::"], check=True,
                                 capture_output=True, text=True).stdout
        self.assertRegex(listing, re.compile(r"^FILE\s+TXT\s+\d+ 2003-02-01\s+4:05", re.M))
        self.assertRegex(listing, re.compile(r"^DIRA\s+<DIR>\s+2003-02-01\s+4:05", re.M))
        data.fsck()

    def test_fat12_floppy(self):
        self.check_kind("fat12", "DATA12")

    def test_fat16_small(self):
        self.check_kind("fat16s", "DATA16S")

    def test_fat16(self):
        self.check_kind("fat16", "DATA16")

    def test_fat32(self):
        if not realdos.DOS.has_fat32:
            self.skipTest("MS-DOS 4.00 has no FAT32")
        self.check_kind("fat32", "DATA32")

    def test_fat32_boot_sector_of_another_version(self):
        if not realdos.DOS.has_fat32:
            self.skipTest("MS-DOS 4.00 has no FAT32")
        self.check_kind("fat32", "DATA32", version=0x0100)

    def test_fat32_second_fat_active(self):
        """FATs not mirrored, FAT 1 active, and a directory whose chain only FAT 0 continues:
        Enhanced DR-DOS reads FAT 0 regardless and finds SUBZ in the second cluster; the program
        follows the active FAT, finds the FATs disagree and says so (26), writing nothing. FreeDOS
        reads the active FAT, as the program does: there is no SUBZ."""
        if not realdos.DOS.has_fat32:
            self.skipTest("MS-DOS 4.00 has no FAT32")
        data = realdos.DOS.image("fat32", "fats-data.img")
        lay = data.layout
        per_cluster = lay.bytes_per_sector * lay.sectors_per_cluster // 32
        data.mkdir("DIRC", *("DIRC/K%d" % n for n in range(per_cluster - 1)))
        data.mkdir("DIRC/SUBZ")
        first = data.entry("DIRC").cluster
        self.assertNotEqual(data.entry("DIRC/SUBZ").index // per_cluster, 0)
        for sector in (0, lay.backup_boot_sector):
            data.write(sector * 512 + 0x28, (0x81).to_bytes(2, "little"))
        fat1 = (lay.reserved + lay.fat_sectors) * lay.bytes_per_sector
        data.write(fat1 + 4 * first, (0x0FFFFFFF).to_bytes(4, "little"))
        before = data.snapshot()
        scratch = realdos.DOS.image("fat16s", "fats-scratch.img")
        realdos.DOS.run_batch([b"@echo off", b"KRONSET /g1.2.2003 D:\\DIRC\\SUBZ >O1.TXT"], scratch,
                              files=[KRONSET_COM], images=[data.path])
        out = scratch.get("O1.TXT").decode("cp437")
        expected = {"edrdos": "Fehler 26 bei Verzeichnis SUBZ!\r\n",
                    "freedos": "Fehler 18: Konnte Datei D:\\DIRC\\SUBZ nicht finden!?\r\n"}
        self.assertEqual(out, expected[realdos.DOS.kernel])
        self.assertEqual(realdos.DOS.bookkeeping(changed_ranges(before, data.snapshot()), data), [])


if __name__ == "__main__":
    realdos.main()
