"""Absolute sectors through the Linux backend on real images: the classic and packet forms of
INT 25h/26h and AX=7305h, partition-relative sector numbers, and DOS critical-error codes."""

import os
import unittest

from hostprobe import fatimage, probe

NOBODY = 65534


def setUpModule():
    global TMP, TMPDIR, VOLUMES
    TMP = fatimage.TempDir()
    TMPDIR = TMP.__enter__()
    VOLUMES = {
        "fat12": fatimage.make_floppy(TMPDIR / "f12.img"),
        "fat32": fatimage.make_volume(TMPDIR / "f32.img", 32),
        "mbr": fatimage.make_disk(TMPDIR / "mbr.img", [dict(size_kb=1024, fat=None),
                                                       dict(size_kb=20480, fat=16)])[1],
        "4k": fatimage.make_volume(TMPDIR / "f4k.img", 16, sector_size=4096, size_kb=65536),
    }


def tearDownModule():
    TMP.__exit__(None, None, None)


# The three forms as (probe form, drive number the service takes for C:).
FORMS = [("classic", 2), ("packet", 2), ("ext", 3)]


def transfer(vol, command, form, drive, sector, data=None, user=None):
    extra = [data.hex()] if data is not None else []
    result = probe(["--image", vol.spec], command, form, drive, sector, *extra, user=user)
    assert result.code == 0, result
    return result.rows[0]


class Reads(unittest.TestCase):
    def test_every_form_reads_volume_sectors(self):
        for kind in ["fat12", "mbr"]:
            vol = VOLUMES[kind]
            for form, drive in FORMS:
                for sector in [0, 1, vol.layout.total_sectors - 1]:
                    with self.subTest(kind=kind, form=form, sector=sector):
                        row = transfer(vol, "read", form, drive, sector)
                        self.assertTrue(row["ok"])
                        self.assertEqual(bytes.fromhex(row["data"]), vol.read_sector(sector))

    def test_large_sectors_in_512_byte_units(self):
        vol = VOLUMES["4k"]
        self.assertEqual(vol.layout.bytes_per_sector, 4096)
        last = vol.layout.total_sectors * 8 - 1
        for form, drive in FORMS[1:]:
            for sector in [0, 1, 7, 8, vol.layout.root_start * 8 + 3, last]:
                with self.subTest(form=form, sector=sector):
                    row = transfer(vol, "read", form, drive, sector)
                    self.assertTrue(row["ok"])
                    self.assertEqual(bytes.fromhex(row["data"]), vol.read(sector * 512, 512))

    def test_classic_form_refused_above_65535_sectors(self):
        vol = VOLUMES["fat32"]
        self.assertGreater(vol.layout.total_sectors, 0xFFFF)
        self.assertEqual(transfer(vol, "read", "classic", 2, 0)["ax"], 0x0207)
        self.assertEqual(transfer(vol, "write", "classic", 2, 0, vol.read_sector(0))["ax"], 0x0207)
        high = vol.layout.total_sectors - 1
        for form, drive in FORMS[1:]:
            row = transfer(vol, "read", form, drive, high)
            self.assertEqual(bytes.fromhex(row["data"]), vol.read_sector(high))

    def test_error_codes(self):
        vol = VOLUMES["fat12"]
        beyond = vol.layout.total_sectors
        cases = [  # (volume, form, drive, sector, AX after the failure)
            (vol, "classic", 2, beyond, 0x0408),              # sector not found
            (vol, "packet", 2, beyond, 0x0408),
            (vol, "ext", 3, beyond, 0x0008),
            (vol, "classic", 5, 0, 0x0101),                   # unknown unit: F: is not mapped
            (vol, "ext", 6, 0, 0x0001),
            # 4096-byte sectors are counted in 512-byte units: eight of them per sector.
            (VOLUMES["4k"], "packet", 2, VOLUMES["4k"].layout.total_sectors * 8, 0x0408),
            (VOLUMES["4k"], "ext", 3, VOLUMES["4k"].layout.total_sectors * 8, 0x0008),
        ]
        for v, form, drive, sector, ax in cases:
            with self.subTest(form=form, drive=drive, sector=sector):
                row = transfer(v, "read", form, drive, sector)
                self.assertFalse(row["ok"])
                self.assertEqual(row["ax"], ax)


class Writes(unittest.TestCase):
    def test_every_form_writes_exactly_its_sector(self):
        for kind in ["fat12", "mbr"]:
            for form, drive in FORMS:
                with self.subTest(kind=kind, form=form):
                    vol = fatimage.copy(VOLUMES[kind], TMPDIR / "w.img")
                    sector = vol.layout.root_start
                    data = bytes(range(256)) * 2
                    before = vol.snapshot()
                    self.assertTrue(transfer(vol, "write", form, drive, sector, data)["ok"])
                    self.assertEqual(vol.read_sector(sector), data)
                    start = vol.offset + sector * 512
                    ranges = fatimage.changed_ranges(before, vol.snapshot())
                    self.assertTrue(all(start <= lo and hi <= start + 512 for lo, hi in ranges), ranges)

    def test_write_beyond_the_volume_changes_nothing(self):
        vol = fatimage.copy(VOLUMES["mbr"], TMPDIR / "w.img")
        before = vol.snapshot()
        row = transfer(vol, "write", "packet", 2, vol.layout.total_sectors, bytes(512))
        self.assertEqual(row["ax"], 0x0408)
        self.assertEqual(vol.snapshot(), before)

    def test_image_without_write_permission_is_write_protected(self):
        vol = fatimage.copy(VOLUMES["fat12"], TMPDIR / "ro.img")
        os.chmod(vol.path, 0o444)
        os.chmod(TMPDIR, 0o755)
        before = vol.snapshot()
        for form, drive, ax in [("classic", 2, 0x0300), ("packet", 2, 0x0300), ("ext", 3, 0x0000)]:
            with self.subTest(form=form):
                self.assertTrue(transfer(vol, "read", form, drive, 0, user=NOBODY)["ok"])
                row = transfer(vol, "write", form, drive, 0, vol.read_sector(0), user=NOBODY)
                self.assertFalse(row["ok"])
                self.assertEqual(row["ax"], ax)
        self.assertEqual(vol.snapshot(), before)


if __name__ == "__main__":
    unittest.main()
