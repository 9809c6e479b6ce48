"""Open, set time, close through the Linux backend on real images: the stamp reaches the entry at
the close, only its time and date words change, and what cannot be opened is refused."""

import datetime
import os
import unittest

from hostprobe import fatimage, probe

NEW = fatimage.pack(datetime.datetime(2024, 7, 1, 9, 5, 6))
OLD = datetime.datetime(1999, 12, 31, 23, 59, 58)


def populated(vol):
    vol.label("VOL")
    vol.mkdir("SUB")
    vol.put("SUB/FILE.TXT", b"text", stamp=OLD)
    vol.put("SUB/Long Name.text", b"long", stamp=OLD)
    for name, flag in [("HIDDEN.SYS", "+h"), ("SYSTEM.DAT", "+s"), ("RO.TXT", "+r")]:
        vol.put(name, b"x", stamp=OLD)
        vol.attrib(name, flag)
    return vol


def setUpModule():
    global TMP, TMPDIR, VOLUMES
    TMP = fatimage.TempDir()
    TMPDIR = TMP.__enter__()
    VOLUMES = {
        "fat12": populated(fatimage.make_floppy(TMPDIR / "f12.img")),
        "fat16": populated(fatimage.make_volume(TMPDIR / "f16.img", 16)),
        "fat32": populated(fatimage.make_volume(TMPDIR / "f32.img", 32)),
        "mbr": populated(fatimage.make_disk(TMPDIR / "mbr.img", [dict(size_kb=20480, fat=16)])[0]),
        "gpt": populated(fatimage.make_disk(TMPDIR / "gpt.img", [dict(size_kb=40960, fat=32)], table="gpt")[0]),
    }


def tearDownModule():
    TMP.__exit__(None, None, None)


def stamp(vol, path, user=None):
    result = probe(["--image", vol.spec], "stamp", path, NEW & 0xFFFF, NEW >> 16, user=user)
    assert result.code == 0, result
    return result.rows[0]


class Stamps(unittest.TestCase):
    FILES = [("SUB\\FILE.TXT", "SUB/FILE.TXT"), ("sub\\longna~1.tex", "SUB/LONGNA~1.TEX"),
             ("HIDDEN.SYS", "HIDDEN.SYS"), ("SYSTEM.DAT", "SYSTEM.DAT"), ("RO.TXT", "RO.TXT")]

    def test_close_writes_only_the_time_and_date_words(self):
        for kind in VOLUMES:
            with self.subTest(kind=kind):
                vol = fatimage.copy(VOLUMES[kind], TMPDIR / "w.img")
                before = vol.snapshot()
                entries = [vol.entry(host_path) for _, host_path in self.FILES]
                for dos_path, _ in self.FILES:
                    self.assertEqual(stamp(vol, dos_path), {"open": True, "set": True, "close": True, "error": 0})
                for old, (_, host_path) in zip(entries, self.FILES):
                    new = vol.entry(host_path)
                    self.assertEqual(new.stamp, NEW)
                    self.assertEqual(new.raw[:0x16] + new.raw[0x1A:], old.raw[:0x16] + old.raw[0x1A:])
                ranges = fatimage.changed_ranges(before, vol.snapshot())
                self.assertTrue(fatimage.stamp_words_only(ranges, entries), ranges)
                vol.fsck()

    def test_what_cannot_be_opened(self):
        vol = VOLUMES["fat16"]
        before = vol.snapshot()
        for path in ["SUB", "VOL", "SUB\\.", "NOSUCH.TXT", "SUB\\*.TXT", "NOSUCH\\FILE.TXT", "SUB\\", "Q:FILE.TXT"]:
            with self.subTest(path=path):
                self.assertFalse(stamp(vol, path)["open"])
        self.assertEqual(vol.snapshot(), before)

    def test_read_only_image_fails_at_the_close(self):
        vol = fatimage.copy(VOLUMES["fat12"], TMPDIR / "ro.img")
        os.chmod(vol.path, 0o444)
        os.chmod(TMPDIR, 0o755)
        before = vol.snapshot()
        self.assertEqual(stamp(vol, "SUB\\FILE.TXT", user=65534),
                         {"open": True, "set": True, "close": False, "error": 0})
        self.assertEqual(vol.snapshot(), before)


if __name__ == "__main__":
    unittest.main()
