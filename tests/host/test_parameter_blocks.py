"""Drive parameter blocks of the Linux backend against the boot sector of real images: the DOS 4.0+
block (AH=32h) for FAT12/16, refused for FAT32; the extended block (AX=7302h) for every FAT volume.
Sectors are counted in 512-byte units whatever the volume's own size (4096 on the "4k" volume)."""

import struct
import unittest

from hostprobe import fatimage, probe


def setUpModule():
    global TMP, VOLUMES
    TMP = fatimage.TempDir()
    tmp = TMP.__enter__()
    VOLUMES = {
        "fat12": fatimage.make_floppy(tmp / "f12.img"),
        "fat16": fatimage.make_volume(tmp / "f16.img", 16, cluster_sectors=4),
        "fat32": fatimage.make_volume(tmp / "f32.img", 32, cluster_sectors=8, size_kb=300 * 1024),
        "mbr": fatimage.make_disk(tmp / "mbr.img", [dict(size_kb=20480, fat=16)])[0],
        "4k": fatimage.make_volume(tmp / "f4k.img", 16, sector_size=4096, size_kb=65536),
    }


def tearDownModule():
    TMP.__exit__(None, None, None)


def dpb(vol, drive):
    return probe(["--drive", "D:=" + vol.spec], "dpb", drive).rows[0]


def ext_dpb(vol, drive):
    return probe(["--drive", "D:=" + vol.spec], "extdpb", drive).rows[0]


def units(lay):
    """512-byte units per logical sector of the volume."""
    return lay.bytes_per_sector // 512


def common_fields(block, lay):
    """The fields both blocks share, as (offset, format, expected value)."""
    fat32 = lay.fat_type == 32
    u = units(lay)
    return [
        (0x00, "B", 3),                                     # D:, 0 = A
        (0x02, "H", 512),
        (0x04, "B", min(lay.sectors_per_cluster * u - 1, 255)),
        (0x05, "B", lay.cluster_shift + u.bit_length() - 1),
        (0x06, "H", lay.reserved * u),
        (0x08, "B", lay.fats),
        (0x09, "H", lay.root_entries),
        (0x0B, "H", min(lay.data_start * u, 0xFFFF)),
        (0x0D, "H", min(lay.cluster_count + 1, 0xFFFF)),
        (0x0F, "H", 0 if fat32 else lay.fat_sectors * u),
        (0x17, "B", lay.media),
        (0x1F, "H", 0xFFFF),                                # free clusters unknown
    ] + ([] if fat32 else [(0x11, "H", lay.root_start * u)])


class ParameterBlocks(unittest.TestCase):
    def check(self, block, lay):
        for offset, fmt, expected in common_fields(block, lay):
            with self.subTest(offset=hex(offset)):
                self.assertEqual(struct.unpack_from("<" + fmt, block, offset)[0], expected)

    def test_dos_block_for_fat12_and_fat16(self):
        for kind in ["fat12", "fat16", "mbr", "4k"]:
            vol = VOLUMES[kind]
            for drive in [4, 0]:                            # D: by number and as the current drive
                with self.subTest(kind=kind, drive=drive):
                    row = dpb(vol, drive)
                    self.assertEqual(row["al"], 0)
                    block = bytes.fromhex(row["block"])
                    self.assertEqual(len(block), 33)
                    self.check(block, vol.layout)

    def test_dos_block_refused_for_fat32_and_unmapped_drives(self):
        self.assertEqual(dpb(VOLUMES["fat32"], 4)["al"], 0xFF)
        self.assertEqual(dpb(VOLUMES["fat16"], 5)["al"], 0xFF)

    def test_extended_block_for_every_fat_volume(self):
        for kind, vol in VOLUMES.items():
            with self.subTest(kind=kind):
                row = ext_dpb(vol, 4)
                self.assertTrue(row["ok"])
                buffer = bytes.fromhex(row["buffer"])
                lay = vol.layout
                self.assertEqual(struct.unpack_from("<H", buffer, 0)[0], 61)
                block = buffer[2:]
                self.check(block, lay)
                fat32 = lay.fat_type == 32
                u = units(lay)
                self.assertEqual(struct.unpack_from("<IIII", block, 0x29),
                                 (lay.data_start * u, lay.cluster_count + 1, lay.fat_sectors * u, lay.root_cluster))
                self.assertEqual(struct.unpack_from("<I", buffer, 0x2B)[0], lay.data_start * u)
                self.assertEqual(struct.unpack_from("<HH", block, 0x25),
                                 (lay.fsinfo_sector, lay.backup_boot_sector) if fat32 else (0xFFFF, 0xFFFF))

    def test_extended_block_fails_for_an_unmapped_drive(self):
        self.assertFalse(ext_dpb(VOLUMES["fat16"], 5)["ok"])


if __name__ == "__main__":
    unittest.main()
