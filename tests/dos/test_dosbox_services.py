"""The DOS backend's services under DOSBox 0.74, in one session, driven by DOSPROBE.COM:
- the kernel is recognised (AH=34h) and its find records (0-based drive, index after the match)
  reach the program with a 1-based drive and the matched slot's own index, on a FAT12 floppy and
  a FAT16 hard-disk image, checked against the images' directory slots;
- after KRONSET.COM has ended, INT 23h and 24h are the vectors in force before it started
  (DOS restores them from the PSP; we do not).
DOSBox lists neither the volume label nor long-name slots of an image, so those are not expected.
"""
import os
import re
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "behaviour"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import dosbox  # noqa: E402
import dosprobe  # noqa: E402
import fatimage  # noqa: E402
import fixture  # noqa: E402

KRONSET_COM = os.environ.get("KRONSET_COM", "build/KRONSET.COM")


class DosBoxServices(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="kronset-dosbox-probe-")
        cls.floppy = fatimage.make_floppy(os.path.join(cls.dir, "a.img"), label="FLOPPY")
        dosprobe.fill(cls.floppy)
        disk = fixture.make_image(os.path.join(cls.dir, "d.img"), os.path.join(cls.dir, "src"))
        cls.disk = fatimage.Volume(disk, fixture.PARTITION_START * 512)
        dosprobe.fill(cls.disk)
        work = os.path.join(cls.dir, "e")
        os.makedirs(work)
        shutil.copyfile(dosprobe.PROBE, os.path.join(work, "DOSPROBE.COM"))
        shutil.copyfile(KRONSET_COM, os.path.join(work, "KRONSET.COM"))
        batch = ["@echo off",
                 "DOSPROBE k f A:*.* f A:SUB\\*.* f D:*.* f D:SUB\\*.* >FIND.TXT",
                 "DOSPROBE v >V1.TXT", "KRONSET /g1.1.2000 /i >NUL", "DOSPROBE v >V2.TXT",
                 "KRONSET /x >NUL", "DOSPROBE v >V3.TXT"]
        with open(os.path.join(work, "T.BAT"), "w", newline="\r\n") as f:
            f.write("\n".join(batch) + "\n")
        dosbox.run(cls.dir, {"e": work, "a": (cls.floppy.path, "floppy"), "d": (cls.disk.path, "hdd")},
                   ["e:", "call T.BAT"])
        cls.out = {}
        for name in ("FIND", "V1", "V2", "V3"):
            with open(os.path.join(work, name + ".TXT"), "rb") as f:
                cls.out[name] = dosprobe.lines(f.read())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def test_find_records(self):
        lines = self.out["FIND"]
        self.assertEqual(lines[0], "K=1")
        rest = lines[1:]
        for drive, vol in ((1, self.floppy), (4, self.disk)):
            for path in ("", "SUB"):
                want = [m for m in dosprobe.expected(vol, path, drive)
                        if not m["attr"] & fatimage.ATTR_LABEL]
                got, end, rest = dosprobe.search(rest)
                self.assertEqual(end, 18)
                self.assertEqual(got, want)

    def test_vectors_restored_at_exit(self):
        before, after_ok, after_error = (self.out[n][0] for n in ("V1", "V2", "V3"))
        self.assertEqual(after_ok, before)
        self.assertEqual(after_error, before)
        psp = re.search(r"PSP=(\d+)", before).group(1)
        self.assertNotIn("=%s:" % psp, before)   # the vectors are not a handler of ours


if __name__ == "__main__":
    dosbox.main()
