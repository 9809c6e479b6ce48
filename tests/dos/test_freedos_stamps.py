"""KRONSET.COM on FreeDOS (QEMU): stamps that really reach the disk, on FAT12, FAT16 (below and
above 65535 sectors) and FAT32. One boot per volume kind runs four command lines:
  1. a file and a directory in DOS mode: the directory's entry, its "." and its "..";
  2. a directory in UNIX mode: its entry, its "." and its children's ".." (not its own "..");
  3. the volume label: DOS cannot open it, so the sector method takes over (the fallback);
  4. a wildcard over the files of a subdirectory.
Afterwards the image is read from outside: the stamps with our FAT reader and with mdir, the
volume with fsck.fat -n, and every byte that changed must lie in the time or date word of an
entry.
"""
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import freedos  # noqa: E402
from fat_image import FatVolume  # noqa: E402
from freedos import FreeDos, mtools_spec  # noqa: E402

KRONSET_COM = os.environ.get("KRONSET_COM", "build/KRONSET.COM")
DOS = None


def setUpModule():
    global DOS
    DOS = FreeDos()


def tearDownModule():
    if DOS:
        DOS.close()


def packed(y, mo, d, h, mi, s):
    return ((y - 1980) << 25 | mo << 21 | d << 16 | h << 11 | mi << 5 | s // 2)


RUNS = [  # (options, targets, stamp)
    ("/g1.2.2003 /v4.05.06", "{d}FILE.TXT {d}DIRA", packed(2003, 2, 1, 4, 5, 6)),
    ("/u /g2.3.2004 /v5.06.08", "{d}DIRB", packed(2004, 3, 2, 5, 6, 8)),
    ("/g3.4.2005 /v6.07.10", "{d}{label}", packed(2005, 4, 3, 6, 7, 10)),
    ("/g4.5.2006 /v7.08.12", "{d}DIRA\\*.TXT", packed(2006, 5, 4, 7, 8, 12)),
]


def fill(image):
    spec = mtools_spec(image)
    src = os.path.join(DOS.dir, "payload.txt")
    with open(src, "w") as f:
        f.write("payload\n")
    for cmd in (["mcopy", "-i", spec, src, "::FILE.TXT"], ["mcopy", "-i", spec, src, "::OTHER.TXT"],
                ["mmd", "-i", spec, "::DIRA", "::DIRA/KID1", "::DIRB", "::DIRB/KID1", "::DIRB/KID2"],
                ["mcopy", "-i", spec, src, "::DIRA/A.TXT"], ["mcopy", "-i", spec, src, "::DIRA/B.TXT"],
                ["mcopy", "-i", spec, src, "::DIRB/C.TXT"]):
        subprocess.run(cmd, check=True, capture_output=True)


def volume_bytes(image):
    path, offset = image
    with open(path, "rb") as f:
        f.seek(offset)
        return f.read()


def time_date_offsets(vol):
    """Byte offsets (from the volume's start) of the time and date words of every entry."""
    allowed = set()

    def walk(cluster):
        sectors = vol._directory_sectors(cluster)
        for index, raw in vol.slots(cluster):
            at = sectors[index * 32 // 512] * 512 + index * 32 % 512
            allowed.update(range(at + 22, at + 26))
            name = raw[:11]
            if raw[11] & 0x10 and raw[0] != 0xE5 and raw[11] != 0x0F and name[:1] != b".":
                walk(int.from_bytes(raw[26:28], "little")
                     | (int.from_bytes(raw[20:22], "little") << 16 if vol.fat_bits == 32 else 0))
    walk(vol.root_cluster)
    return allowed


class Stamps(unittest.TestCase):
    def check_kind(self, kind, label):
        data = DOS.image(kind, kind + "-data.img")
        fill(data)
        floppy = data[1] == 0
        letter = "B:" if floppy else "D:"
        before_bytes = volume_bytes(data)
        before = FatVolume(*data)
        scratch = DOS.image("fat16s", kind + "-scratch.img")
        lines = [b"@echo off"]
        for n, (options, targets, _) in enumerate(RUNS, 1):
            args = options + " " + targets.format(d=letter + "\\", label=label)
            lines.append(("KRONSET %s >O%d.TXT" % (args, n)).encode())
        if floppy:
            DOS.run_batch(lines, scratch, files=[KRONSET_COM], floppy=data[0])
        else:
            DOS.run_batch(lines, scratch, files=[KRONSET_COM], images=[data[0]])
        out = [DOS.read(scratch, "O%d.TXT" % n).decode("cp437") for n in range(1, 5)]
        self.assertEqual(out, ["Datei FILE.TXT okay.\r\nVerzeichnis DIRA okay.\r\n",
                               "Verzeichnis DIRB okay.\r\n",
                               "Datei %s okay.\r\n" % label,
                               "Datei A.TXT okay.\r\nDatei B.TXT okay.\r\n"])
        after = FatVolume(*data)
        s1, s2, s3, s4 = (stamp for _, _, stamp in RUNS)

        def stamp(vol, path, name=None):
            if name is None:
                return vol.find(path)["stamp"]
            cluster = vol.find(path)["cluster"]
            return next(e["stamp"] for e in vol.entries(cluster) if e["name"] == name)

        expect = {("FILE.TXT", None): s1, ("DIRA", None): s1, ("DIRA", "."): s1, ("DIRA", ".."): s1,
                  ("DIRA\\KID1", ".."): stamp(before, "DIRA\\KID1", ".."),
                  ("DIRB", None): s2, ("DIRB", "."): s2, ("DIRB", ".."): stamp(before, "DIRB", ".."),
                  ("DIRB\\KID1", ".."): s2, ("DIRB\\KID2", ".."): s2,
                  ("DIRA\\A.TXT", None): s4, ("DIRA\\B.TXT", None): s4,
                  ("DIRB\\C.TXT", None): stamp(before, "DIRB\\C.TXT"),
                  ("OTHER.TXT", None): stamp(before, "OTHER.TXT")}
        for (path, name), want in expect.items():
            self.assertEqual(stamp(after, path, name), want, (kind, path, name))
        self.assertEqual(next(e for e in after.entries(after.root_cluster) if e["attr"] & 0x08)["stamp"], s3)
        # Every changed byte is part of an entry's time or date word.
        after_bytes = volume_bytes(data)
        changed = {i for i in range(len(before_bytes)) if before_bytes[i] != after_bytes[i]}
        self.assertTrue(changed)
        self.assertLessEqual(changed, time_date_offsets(before), kind)
        # From outside once more: mdir's listing and a clean fsck.
        listing = subprocess.run(["mdir", "-i", mtools_spec(data), "::"], check=True,
                                 capture_output=True, text=True).stdout
        self.assertRegex(listing, re.compile(r"^FILE\s+TXT\s+\d+ 2003-02-01\s+4:05", re.M))
        self.assertRegex(listing, re.compile(r"^DIRA\s+<DIR>\s+2003-02-01\s+4:05", re.M))
        part = data[0] + ".part"
        with open(part, "wb") as f:
            f.write(after_bytes)
        fsck = subprocess.run(["fsck.fat", "-n", part], capture_output=True, text=True)
        self.assertEqual(fsck.returncode, 0, fsck.stdout)

    def test_fat12_floppy(self):
        self.check_kind("fat12", "DATA12")

    def test_fat16_small(self):
        self.check_kind("fat16s", "DATA16S")

    def test_fat16(self):
        self.check_kind("fat16", "DATA16")

    def test_fat32(self):
        self.check_kind("fat32", "DATA32")


if __name__ == "__main__":
    freedos.main()
