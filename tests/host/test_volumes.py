"""Which volumes the Linux backend serves: partition tables, block devices, damaged images (refused
with a clear message, never a crash or an endless walk) and images the kernel has mounted."""

import contextlib
import datetime
import os
import struct
import subprocess
import unittest

from hostprobe import fatimage, find, names, probe

NEW = fatimage.pack(datetime.datetime(2024, 7, 1, 9, 5, 6))


def setUpModule():
    global TMP, TMPDIR, FAT16, FAT32
    TMP = fatimage.TempDir()
    TMPDIR = TMP.__enter__()
    FAT16 = fatimage.make_volume(TMPDIR / "f16.img", 16, size_kb=8192, cluster_sectors=1)
    FAT16.mkdir("SUB")
    for i in range(40):                     # SUB spans three clusters
        FAT16.put("SUB/F%02d.TXT" % i, b"x" * 600)
    FAT32 = fatimage.make_volume(TMPDIR / "f32.img", 32)


def tearDownModule():
    TMP.__exit__(None, None, None)


def patched(vol, name, changes):
    """A copy of `vol` with bytes replaced: changes is a list of (volume offset, bytes)."""
    copy = fatimage.copy(vol, TMPDIR / name)
    with open(copy.path, "r+b") as f:
        for offset, data in changes:
            f.seek(copy.offset + offset)
            f.write(data)
    return copy


def fat16_entry(vol, cluster, value):
    return (vol.layout.reserved * 512 + 2 * cluster, struct.pack("<H", value))


class Refused(unittest.TestCase):
    """Damaged boot sectors: refused before use, with a message that says why."""

    CASES = [  # (volume, [(offset, bytes)], phrase in the message)
        ("fat16", [(11, struct.pack("<H", 1000))], "bytes per sector 1000"),
        ("fat16", [(11, struct.pack("<H", 0))], "bytes per sector 0"),
        ("fat16", [(13, b"\x03")], "not a power of two"),
        ("fat16", [(13, b"\x00")], "not a power of two"),
        ("fat16", [(14, b"\0\0")], "no reserved sectors"),
        ("fat16", [(16, b"\0")], "no FAT"),
        ("fat16", [(19, b"\0\0"), (32, b"\0\0\0\0")], "total sector count 0"),
        ("fat16", [(19, b"\xff\xff")], "larger than its file"),
        ("fat16", [(17, b"\0\0")], "no root directory entries"),
        ("fat16", [(14, b"\xff\xff")], "no room for a data area"),
        ("fat16", [(22, b"\0\0"), (36, b"\0\0\0\0")], "FAT size 0"),
        ("fat16", [(22, b"\x01\0")], "FAT too small"),
        ("fat32", [(44, struct.pack("<I", 0))], "root directory cluster out of range"),
        ("fat32", [(44, struct.pack("<I", 0x0FFFFFF0))], "root directory cluster out of range"),
        ("fat32", [(22, b"\x10\0")], "more than FAT16 holds"),
        ("fat32", [(40, b"\x83\0")], "active FAT beyond"),
        ("fat16", [(0, bytes(512))], "no FAT boot sector"),
    ]

    def test_damaged_boot_sectors(self):
        for n, (kind, changes, phrase) in enumerate(self.CASES):
            with self.subTest(kind=kind, changes=changes):
                vol = patched({"fat16": FAT16, "fat32": FAT32}[kind], "bad%d.img" % n, changes)
                result = probe(["--image", vol.spec], "find", "*.*", timeout=20)
                self.assertEqual(result.code, 255)
                self.assertEqual(result.rows, [])
                self.assertIn("kronset: C: %s: not a usable FAT volume: " % vol.spec, result.stderr)
                self.assertIn(phrase, result.stderr)
                os.unlink(vol.path)

    def test_files_that_are_no_volume(self):
        truncated = fatimage.copy(FAT16, TMPDIR / "short.img")
        os.truncate(truncated.path, 4 * 1024 * 1024)
        empty = TMPDIR / "empty.img"
        empty.write_bytes(b"")
        cases = [
            (truncated.spec, "larger than its file"),
            (str(empty), "too small"),
            (str(TMPDIR / "missing.img"), "No such file"),
            ("/dev/null", "neither an image file nor a block device"),
        ]
        for path, phrase in cases:
            with self.subTest(path=path):
                result = probe(["--image", path], "find", "*.*")
                self.assertEqual(result.code, 255)
                self.assertIn("kronset: C: ", result.stderr)
                self.assertIn(phrase, result.stderr)

    def test_drive_mapped_twice(self):
        result = probe(["--image", FAT16.spec, "--drive", "c:=" + FAT32.spec], "find", "*.*")
        self.assertEqual(result.code, 255)
        self.assertIn("kronset: C: is mapped twice", result.stderr)


class DamagedDirectories(unittest.TestCase):
    """Cluster chains that leave the volume or run in a circle: the search fails with 154 (150 +
    data error) and says why on stderr, once."""

    def test_broken_chains(self):
        sub = FAT16.dir_cluster("SUB")
        chain = FAT16.chain(sub)
        self.assertEqual(len(chain), 3)
        entry = FAT16.entry("SUB")
        cases = [
            ([fat16_entry(FAT16, chain[2], chain[0])], "runs in a circle"),
            ([fat16_entry(FAT16, chain[0], chain[0])], "runs in a circle"),
            ([fat16_entry(FAT16, chain[1], 0xFFF0)], "leads to cluster 65520"),
            ([fat16_entry(FAT16, chain[1], 0)], "leads to cluster 0"),
            ([fat16_entry(FAT16, chain[1], 1)], "leads to cluster 1"),
            ([(entry.offset + 0x1A, struct.pack("<H", 0xFFEE))], "leads to cluster 65518"),
        ]
        for n, (changes, phrase) in enumerate(cases):
            with self.subTest(phrase=phrase):
                vol = patched(FAT16, "chain%d.img" % n, changes)
                for pattern in ["SUB\\*.*", "SUB\\F39.TXT", "SUB\\NOSUCH\\*.*"]:
                    result = probe(["--image", vol.spec], "find", pattern, timeout=20)
                    self.assertEqual(result.code, 0)
                    self.assertEqual(result.rows[-1], {"error": 154})
                    self.assertEqual(result.stderr.count("kronset: C: damaged file system: "), 1)
                    self.assertIn(phrase, result.stderr)
                self.assertFalse(probe(["--image", vol.spec], "stamp", "SUB\\F39.TXT", 0, 0).rows[0]["open"])
                os.unlink(vol.path)


class Partitions(unittest.TestCase):
    def setUp(self):
        self.volumes = fatimage.make_disk(TMPDIR / "disk.img", [
            dict(size_kb=2048),                              # 1: not FAT
            dict(size_kb=None, type="5"),                    # 2: extended
            dict(size_kb=20480, fat=16),                     # 5: logical, FAT16
            dict(size_kb=4096, fat=12),                      # 6: logical, FAT12
        ], size_kb=40960)
        for vol in self.volumes[2:]:
            vol.put("P%d.TXT" % vol.partition)

    def test_first_fat_partition_and_partition_numbers(self):
        disk = str(TMPDIR / "disk.img")
        for spec, expected in [(disk, "P5.TXT"), (disk + "#5", "P5.TXT"), (disk + "#6", "P6.TXT")]:
            with self.subTest(spec=spec):
                self.assertEqual(names(find(["--image", spec], "*.TXT")[0]), [expected])

    def test_partitions_without_fat(self):
        disk = str(TMPDIR / "disk.img")
        for spec, phrase in [(disk + "#1", "partition 1: "), (disk + "#2", "no partition 2"),
                             (disk + "#7", "no partition 7")]:
            with self.subTest(spec=spec):
                result = probe(["--image", spec], "find", "*.*")
                self.assertEqual(result.code, 255)
                self.assertIn(phrase, result.stderr)

    def test_damaged_tables_are_refused(self):
        disk = TMPDIR / "disk.img"
        with open(disk, "r+b") as f:              # partition 5 said to lie beyond the disk
            f.seek(3145728 + 446 + 8)
            f.write(struct.pack("<I", 0x7FFFFF00))
        self.assertIn("no partition 5", probe(["--image", str(disk) + "#5"], "find", "*.*").stderr)
        gpt = fatimage.make_disk(TMPDIR / "gpt.img", [dict(size_kb=40960, fat=32)], table="gpt")[0]
        with open(gpt.path, "r+b") as f:          # entry size 0, in the primary and the backup header
            for header in (512, gpt.path.stat().st_size - 512):
                f.seek(header + 84)
                f.write(b"\0\0\0\0")
        result = probe(["--image", str(gpt.path)], "find", "*.*")
        self.assertEqual(result.code, 255)
        self.assertIn("damaged GPT", result.stderr)


@contextlib.contextmanager
def mounted(device):
    mountpoint = TMPDIR / "mnt"
    mountpoint.mkdir(exist_ok=True)
    result = subprocess.run(["mount", device, str(mountpoint)], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise unittest.SkipTest("cannot mount: " + result.stderr.decode(errors="replace"))
    try:
        yield
    finally:
        subprocess.run(["umount", str(mountpoint)])


class Devices(unittest.TestCase):
    def test_block_device(self):
        vol = fatimage.copy(FAT16, TMPDIR / "dev.img")
        with fatimage.loop_device(vol.path) as device:
            rows, _ = find(["--image", device], "SUB\\F39.TXT")
            self.assertEqual(names(rows), ["F39.TXT"])
            stamped = probe(["--image", device], "stamp", "SUB\\F39.TXT", NEW & 0xFFFF, NEW >> 16).rows[0]
            self.assertTrue(stamped["close"])
        self.assertEqual(vol.entry("SUB/F39.TXT").stamp, NEW)

    def test_mounted_image_is_used_read_only(self):
        # A disk image whose second partition the kernel has mounted (ext2 through a loop device
        # with an offset): its FAT partition is served, but nothing is written to it.
        fat, other = fatimage.make_disk(TMPDIR / "m.img", [dict(size_kb=20480, fat=16), dict(size_kb=8192)])
        fat.put("A.TXT")
        subprocess.run(["mkfs.ext2", "-q", "-F", "-E", "offset=%d" % other.offset, str(other.path), "8192"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        size = fat.layout.total_sectors * 512
        before = fat.read(0, size)
        with fatimage.loop_device(other.path, other.offset, 8192 * 1024) as device, mounted(device):
            for spec in [fat.spec]:
                result = probe(["--image", spec], "stamp", "A.TXT", NEW & 0xFFFF, NEW >> 16)
                self.assertIn("is mounted by the system", result.stderr)
                self.assertEqual(result.rows[0], {"open": True, "set": True, "close": False, "error": 0})
                sector = probe(["--image", spec], "write", "packet", 2, 0, fat.read_sector(0).hex()).rows[0]
                self.assertEqual(sector["ax"], 0x0300)
            whole = probe(["--image", device], "find", "*.*")
            self.assertIn("is mounted by the system", whole.stderr)
        self.assertEqual(fat.read(0, size), before)


if __name__ == "__main__":
    unittest.main()
