"""Disks as Linux reads them: volumes addressed as mtools writes them (PATH@@OFFSET), logical
partitions numbered as the kernel and partx number them, and GPTs checked as sfdisk checks them
(header and entry CRCs, the backup header when the primary one is damaged)."""

import datetime
import json
import struct
import subprocess
import unittest
import zlib

import fatimage

STAMP_ARGS = ["/g1.1.2000", "/v12.00.00"]
STAMP = fatimage.pack(datetime.datetime(2000, 1, 1, 12))


def partx(path):
    """partx's view of a disk image: {number: start sector}."""
    out = subprocess.run(["partx", "-g", "-o", "NR,START", str(path)], capture_output=True, check=True)
    return {int(nr): int(start) for nr, start in (line.split() for line in out.stdout.decode().splitlines())}


class MtoolsOffsets(unittest.TestCase):
    def test_volume_at_a_byte_offset(self):
        with fatimage.TempDir() as tmp:
            vols = fatimage.make_disk(tmp / "disk.img", [dict(size_kb=4096, fat=12), dict(size_kb=8192, fat=16, cluster_sectors=1)])
            for vol in vols:
                vol.put("P%d.TXT" % vol.partition, b"x")
            second = vols[1].offset
            for suffix in [str(second), "%dK" % (second // 1024), "%ds" % (second // 512), "%#x" % second]:
                with self.subTest(offset=suffix):
                    before = vols[0].snapshot()
                    run = fatimage.run_kronset(["--drive", "E:=%s@@%s" % (vols[1].path, suffix)],
                                               STAMP_ARGS + ["E:P2.TXT"])
                    self.assertEqual((run.code, run.lines), (0, ["Datei P2.TXT okay."]))
                    self.assertEqual(fatimage.stamp_problems(vols[1], before, ["P2.TXT"], STAMP), [])
            # mtools reads the same address.
            self.assertIn(b"P2       TXT", subprocess.run(["mdir", "-i", "%s@@%dK" % (vols[1].path, second // 1024), "::"],
                                                          capture_output=True, env=fatimage._TOOL_ENV).stdout)
            for suffix, phrase in [("1MB", "OFFSET of PATH@@OFFSET"), ("-1", "OFFSET of PATH@@OFFSET"),
                                   ("", "OFFSET of PATH@@OFFSET"), ("0x", "OFFSET of PATH@@OFFSET"),
                                   ("99999999999999999999", "OFFSET of PATH@@OFFSET"),
                                   ("1G", "beyond the end of the image"), ("512", "at offset 512")]:
                with self.subTest(offset=suffix):
                    run = fatimage.run_kronset(["--drive", "E:=%s@@%s" % (vols[1].path, suffix)], ["E:*.*"])
                    self.assertEqual((run.code, run.stdout), (255, b""))
                    self.assertIn(phrase, run.stderr)
            vols[1].fsck()


class LogicalPartitionNumbers(unittest.TestCase):
    def test_numbered_as_partx_numbers_them(self):
        with fatimage.TempDir() as tmp:
            vols = fatimage.make_disk(tmp / "disk.img", [
                dict(size_kb=2048),                     # 1: not FAT
                dict(size_kb=None, type="5"),           # 2: extended
                dict(size_kb=8192, fat=16, cluster_sectors=1),   # 5: logical
                dict(size_kb=4096, fat=12),             # 6: logical
            ], size_kb=20480)
            for vol in vols[2:]:
                vol.put("V%d.TXT" % vol.partition, b"x")
            # The first extended boot record keeps its link to the next one but loses its data
            # slot: Linux gives the second logical partition the number 5, and there is no 6.
            first_ebr = vols[1].offset
            with open(vols[0].path, "r+b") as f:
                f.seek(first_ebr + 446)
                f.write(bytes(16))
            self.assertEqual(partx(vols[0].path)[5], vols[3].offset // 512)
            self.assertNotIn(6, partx(vols[0].path))
            run = fatimage.run_kronset(["--drive", "E:=%s#5" % vols[0].path], ["/f", "E:*.TXT", "/i"])
            self.assertEqual((run.code, run.lines[:1]), (0, ["Datumsquelle=V6.TXT"]))
            run = fatimage.run_kronset(["--drive", "E:=%s#6" % vols[0].path], ["E:*.*"])
            self.assertEqual(run.code, 255)
            self.assertIn("no partition 6", run.stderr)
            # Partitions count from 1: "#0" is refused, not taken as the whole disk.
            run = fatimage.run_kronset(["--drive", "E:=%s#0" % vols[0].path], ["E:*.*"])
            self.assertEqual(run.code, 255)
            self.assertIn("numbered from 1", run.stderr)
            # Without a number: the first FAT partition, the same one.
            run = fatimage.run_kronset(["--image", str(vols[0].path)], STAMP_ARGS + ["V6.TXT"])
            self.assertEqual((run.code, run.lines), (0, ["Datei V6.TXT okay."]))

    def test_every_logical_partition_as_partx_sees_it(self):
        with fatimage.TempDir() as tmp:
            vols = fatimage.make_disk(tmp / "disk.img", [
                dict(size_kb=None, type="5"), dict(size_kb=2048, fat=12), dict(size_kb=2048),
                dict(size_kb=2048, fat=12)], size_kb=10240)
            starts = partx(vols[0].path)
            for vol in vols[1:]:
                self.assertEqual(starts[vol.partition], vol.offset // 512)
            vols[3].put("LAST.TXT", b"x")
            run = fatimage.run_kronset(["--drive", "E:=%s#%d" % (vols[0].path, vols[3].partition)],
                                       STAMP_ARGS + ["E:LAST.TXT"])
            self.assertEqual((run.code, run.lines), (0, ["Datei LAST.TXT okay."]))


class GptChecks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._tmp = fatimage.TempDir()
        cls.tmp = cls._tmp.__enter__()
        cls.base = fatimage.make_disk(cls.tmp / "base.img", [dict(size_kb=4096, fat=12), dict(size_kb=40960, fat=32)],
                                      table="gpt")
        cls.base[1].put("DATA.TXT", b"x")

    @classmethod
    def tearDownClass(cls):
        cls._tmp.__exit__(None, None, None)

    def damaged(self, *offsets, wipe=None):
        """A copy of the disk with one byte flipped at each offset (negative: from the end), and
        the 512 bytes at `wipe` zeroed."""
        vol = fatimage.copy(self.base[1], self.tmp / "work.img")
        size = vol.path.stat().st_size
        with open(vol.path, "r+b") as f:
            if wipe is not None:
                f.seek(wipe)
                f.write(bytes(512))
            for offset in offsets:
                f.seek(offset % size)
                byte = f.read(1)[0]
                f.seek(offset % size)
                f.write(bytes([byte ^ 0x01]))
        return vol

    def run_on(self, vol):
        before = vol.snapshot()
        run = fatimage.run_kronset(["--drive", "E:=%s#2" % vol.path], STAMP_ARGS + ["E:DATA.TXT"])
        return run, before

    def test_intact_and_damaged_primary(self):
        primary_header = 512 + 56            # a byte of the disk GUID
        primary_entries = 1024 + 128 + 56    # a byte of the second entry's name
        backup_header = -512 + 56
        # The primary damaged four ways (a field under its CRC, the signature, the whole sector,
        # the entries) gives way to the backup, as sfdisk and partx read it.
        for what, offsets, wipe, note in [("intact", [], None, False),
                                          ("primary header", [primary_header], None, True),
                                          ("primary signature", [512], None, True),
                                          ("primary sector wiped", [], 512, True),
                                          ("primary entries", [primary_entries], None, True),
                                          ("backup header", [backup_header], None, False)]:
            with self.subTest(damaged=what):
                vol = self.damaged(*offsets, wipe=wipe)
                run, before = self.run_on(vol)
                self.assertEqual((run.code, run.lines), (0, ["Datei DATA.TXT okay."]))
                self.assertEqual("backup header is used" in run.stderr, note, run.stderr)
                self.assertEqual(fatimage.stamp_problems(vol, before, ["DATA.TXT"], STAMP), [])
                if note:    # sfdisk and partx, too, fall back to the backup
                    sfdisk = subprocess.run(["sfdisk", "--json", str(vol.path)], capture_output=True)
                    self.assertEqual(json.loads(sfdisk.stdout)["partitiontable"]["partitions"][1]["start"],
                                     vol.offset // 512)
                    self.assertEqual(partx(vol.path)[2], vol.offset // 512)

    def test_both_headers_damaged(self):
        for offsets in ([512 + 56, -512 + 56], [512 + 16, -512 + 16], [1024 + 56, -512 + 88]):
            with self.subTest(offsets=offsets):
                vol = self.damaged(*offsets)
                run, before = self.run_on(vol)
                self.assertEqual((run.code, run.stdout), (255, b""))
                self.assertIn("damaged GPT: neither the primary nor the backup header", run.stderr)
                self.assertEqual(vol.snapshot(), before)

    def test_header_crc_of_a_crafted_change(self):
        # A header whose fields change together with a recomputed CRC is taken as it stands: the
        # checks look for damage, not for intent. Entry count 0 leaves no partition 2.
        vol = fatimage.copy(self.base[1], self.tmp / "work.img")
        with open(vol.path, "r+b") as f:
            f.seek(512)
            header = bytearray(f.read(92))
            header[80:84] = struct.pack("<I", 1)                 # one entry, with its CRC
            f.seek(1024)
            header[88:92] = struct.pack("<I", zlib.crc32(f.read(128)))
            header[16:20] = bytes(4)
            header[16:20] = struct.pack("<I", zlib.crc32(bytes(header)))
            f.seek(512)
            f.write(header)
        run = fatimage.run_kronset(["--drive", "E:=%s#2" % vol.path], ["E:*.*"])
        self.assertEqual(run.code, 255)
        self.assertIn("no partition 2", run.stderr)


def small_fat32(path):
    """A FAT32 volume of 16,348 clusters (fewer than the cluster-count rule's 65,525; mkfs.fat
    makes it with a warning, fsck.fat passes it, Linux mounts it as FAT32), holding the directory
    SUB with the file A.TXT. mtools reads such a volume as FAT16, so the entries are written here."""
    subprocess.run(["mkfs.fat", "-C", "-F", "32", "-s", "8", "-i", "1234ABCD", "--invariant", str(path), "65536"],
                   check=True, capture_output=True)
    vol = fatimage.Volume(path)
    lay = vol.layout
    assert (lay.fat_type, lay.cluster_count, lay.root_cluster) == (32, 16348, 2)
    old = fatimage.pack(datetime.datetime(1999, 5, 6, 7, 8, 10))

    def entry(name, attr, cluster, size=0):
        return (name.encode() + struct.pack("<BBBHHHHHHHI", attr, 0, 0, old & 0xFFFF, old >> 16, old >> 16,
                                            cluster >> 16, old & 0xFFFF, old >> 16, cluster & 0xFFFF, size))

    def cluster_offset(c):
        return (lay.data_start + (c - 2) * lay.sectors_per_cluster) * 512

    vol.write(cluster_offset(2), entry("SUB        ", 0x10, 3))
    vol.write(cluster_offset(3), entry(".          ", 0x10, 3) + entry("..         ", 0x10, 0)
              + entry("A       TXT", 0x20, 4, 2))
    vol.write(cluster_offset(4), b"a\n")
    for fat in range(lay.fats):
        vol.write((lay.reserved + fat * lay.fat_sectors) * 512 + 3 * 4, struct.pack("<II", 0x0FFFFFFF, 0x0FFFFFFF))
    free, hint = struct.unpack("<II", vol.read(lay.fsinfo_sector * 512 + 488, 8))
    vol.write(lay.fsinfo_sector * 512 + 488, struct.pack("<II", free - 2, 5))
    vol.fsck()
    return vol


class VolumesAsLinuxReadsThem(unittest.TestCase):
    def test_fat32_with_few_clusters(self):
        with fatimage.TempDir() as tmp:
            vol = small_fat32(tmp / "f32.img")
            before = vol.snapshot()
            run = fatimage.run_kronset(["--image", str(vol.path)], STAMP_ARGS + ["SUB", "SUB\\A.TXT"])
            self.assertEqual((run.code, run.lines), (0, ["Verzeichnis SUB okay.", "Datei A.TXT okay."]))
            self.assertIn("FAT32 boot sector with 16348 clusters, where the cluster count alone would make it "
                          "FAT16: read as FAT32, as Linux reads it", run.stderr)
            self.assertEqual(fatimage.stamp_problems(vol, before, ["SUB", "SUB/.", "SUB/..", "SUB/A.TXT"], STAMP), [])
            vol.fsck()

    def test_fat16_whose_data_area_starts_past_sector_65535(self):
        with fatimage.TempDir() as tmp:
            path = tmp / "f16.img"
            subprocess.run(["mkfs.fat", "-C", "-F", "16", "-R", "65400", "-s", "4", "-i", "1234ABCD", "--invariant",
                            str(path), "65536"], check=True, capture_output=True)
            vol = fatimage.Volume(path)
            self.assertGreater(vol.layout.data_start, 0xFFFF)
            vol.mkdir("SUB", "SUB/KID")
            vol.put("ROOT.TXT", b"r")
            vol.put("SUB/A.TXT", b"a")
            before = vol.snapshot()
            run = fatimage.run_kronset(["--image", str(vol.path)],
                                       STAMP_ARGS + ["ROOT.TXT", "SUB\\*.*", "SUB\\KID", "SUB"])
            self.assertEqual((run.code, run.lines, run.stderr), (0, [
                "Datei ROOT.TXT okay.", "Verzeichnis . okay.", "Verzeichnis .. okay.", "Verzeichnis KID okay.",
                "Datei A.TXT okay.", "Verzeichnis KID okay.", "Verzeichnis SUB okay."], ""))
            self.assertEqual(fatimage.stamp_problems(vol, before, [
                "ROOT.TXT", "SUB", "SUB/.", "SUB/..", "SUB/KID", "SUB/A.TXT", "SUB/KID/.", "SUB/KID/.."], STAMP), [])
            vol.fsck()


if __name__ == "__main__":
    unittest.main()
