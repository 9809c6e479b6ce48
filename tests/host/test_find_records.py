"""Searches of the Linux backend against real images: every FindRecord field compared with what the
image holds (read back by fatimage's own parser), and MS-DOS's rules for patterns and masks."""

import datetime
import unittest

from hostprobe import fatimage, find, names, probe

STAMP = datetime.datetime(2001, 2, 3, 4, 5, 6)


def populate(vol):
    """The same small tree on every kind of volume."""
    vol.label("KRONSET")
    vol.mkdir("SUB", "SUB/DEEP")
    vol.put("README", b"six")
    vol.put("AUTOEXEC.BAT", b"@echo off")
    vol.put("SUB/FILE.TXT", b"text", stamp=STAMP)
    vol.put("Long File Name.txt", b"long")
    vol.put("HIDDEN.SYS", b"h")
    vol.attrib("HIDDEN.SYS", "+h")
    vol.put("SYSTEM.DAT", b"s")
    vol.attrib("SYSTEM.DAT", "+s")
    vol.put("DELETED.TXT", b"gone")
    vol.put("SIGMA.TXT", b"e5")
    # A name that begins with E5h is stored with 05h in its first byte.
    entry = vol.entry("SIGMA.TXT")
    with open(vol.path, "r+b") as f:
        f.seek(entry.offset)
        f.write(b"\x05")
    # Enough entries that the directories span several clusters and the root several sectors.
    vol.put_many("SUB", ["F%02d.DAT" % i for i in range(24)], b"x" * 700)
    vol.put_many("", ["R%02d" % i for i in range(24)])
    vol.delete("DELETED.TXT")   # last, so that no later file takes its slot


class Volumes:
    """One populated volume of each kind, made once for the module."""

    def __init__(self, tmp):
        self.kinds = {
            "fat12": fatimage.make_floppy(tmp / "f12.img"),
            "fat16": fatimage.make_volume(tmp / "f16.img", 16),
            "fat32": fatimage.make_volume(tmp / "f32.img", 32),
            "mbr": fatimage.make_disk(tmp / "mbr.img", [dict(size_kb=2048, fat=None),
                                                        dict(size_kb=20480, fat=16)])[1],
            "gpt": fatimage.make_disk(tmp / "gpt.img", [dict(size_kb=40960, fat=32)], table="gpt")[0],
        }
        for vol in self.kinds.values():
            populate(vol)


def setUpModule():
    global TMP, VOLUMES
    TMP = fatimage.TempDir()
    VOLUMES = Volumes(TMP.__enter__())


def tearDownModule():
    TMP.__exit__(None, None, None)


def drive_args(vol, letter="C"):
    return ["--drive", "%s:=%s" % (letter, vol.spec)]


class FindRecordFields(unittest.TestCase):
    def check_directory(self, vol, dos_dir, host_dir):
        prefix = dos_dir + "\\" if dos_dir else ""
        rows, error = find(drive_args(vol), prefix + "*.*")
        self.assertEqual(error, 18)
        expected = vol.entries(host_dir)
        self.assertEqual(names(rows), [e.short_name for e in expected])
        fat32 = vol.layout.fat_type == 32
        for row, entry in zip(rows, expected):
            record = bytes.fromhex(row["record"])
            with self.subTest(name=entry.short_name):
                self.assertEqual(row["drive"], 3)
                self.assertEqual(row["index"], entry.index)
                self.assertEqual(row["cluster"] & (0xFFFFFFFF if fat32 else 0xFFFF), entry.dir_cluster)
                self.assertEqual(row["attr"], entry.attr)
                self.assertEqual(row["stamp"], entry.stamp)
                self.assertEqual(row["size"], entry.size)
                self.assertEqual(record[0x1E], len(entry.short_name))
                self.assertEqual(record[0x1F:0x1F + record[0x1E]], entry.short_name.encode("cp437"))

    def test_every_field_matches_the_image(self):
        for kind, vol in VOLUMES.kinds.items():
            for dos_dir, host_dir in [("", ""), ("SUB", "SUB"), ("SUB\\DEEP", "SUB/DEEP")]:
                with self.subTest(kind=kind, directory=dos_dir):
                    self.check_directory(vol, dos_dir, host_dir)

    def test_root_cluster_is_zero_on_fat16_and_real_on_fat32(self):
        for kind, expected in [("fat16", 0), ("fat32", VOLUMES.kinds["fat32"].layout.root_cluster)]:
            rows, _ = find(drive_args(VOLUMES.kinds[kind]), "README")
            self.assertEqual(rows[0]["cluster"], expected)

    def test_fat32_directory_cluster_keeps_its_high_word(self):
        # A directory made late on a large FAT32 volume lies above cluster 65535.
        with fatimage.TempDir() as tmp:
            vol = fatimage.make_volume(tmp / "big.img", 32, size_kb=65536)
            vol.put("FILLER", b"\0" * (40 * 1024 * 1024))
            vol.mkdir("HIGH")
            vol.put("HIGH/X.TXT")
            cluster = vol.dir_cluster("HIGH")
            self.assertGreater(cluster, 0xFFFF)
            rows, _ = find(drive_args(vol), "HIGH\\X.TXT")
            self.assertEqual(rows[0]["cluster"], cluster)
            self.assertEqual(bytes.fromhex(rows[0]["record"])[0x11:0x13], (cluster >> 16).to_bytes(2, "little"))


class PatternsAndMasks(unittest.TestCase):
    """MS-DOS's rules, on the FAT16 volume. Each case: pattern, mask, names found, closing error."""

    ROOT_FILES = ["README", "AUTOEXEC.BAT", "LONGFI~1.TXT", "\u03c3IGMA.TXT"] + ["R%02d" % i for i in range(24)]

    CASES = [
        ("*.*", 0x3F, ["KRONSET", "SUB", "README", "AUTOEXEC.BAT", "LONGFI~1.TXT", "HIDDEN.SYS",
                       "SYSTEM.DAT", "\u03c3IGMA.TXT"] + ["R%02d" % i for i in range(24)], 18),
        ("*.*", 0x00, ROOT_FILES, 18),
        ("*.*", 0x08, ["KRONSET"], 18),
        ("*.*", 0x10, ["SUB"] + ROOT_FILES, 18),
        ("*.*", 0x02, ["README", "AUTOEXEC.BAT", "LONGFI~1.TXT", "HIDDEN.SYS", "\u03c3IGMA.TXT"]
         + ["R%02d" % i for i in range(24)], 18),
        ("*", 0x3F, ["KRONSET", "SUB", "README", "LONGFI~1.TXT"] + ["R%02d" % i for i in range(24)], 18),
        ("long file N*", 0x3F, ["LONGFI~1.TXT"], 18),             # judged on the long name too
        ("readme", 0x3F, ["README"], 18),
        ("C:readme", 0x3F, ["README"], 18),
        ("r0?", 0x3F, ["R%02d" % i for i in range(10)], 18),
        ("autoexecute.batch", 0x3F, ["AUTOEXEC.BAT"], 18),          # fields cut to 8 + 3
        ("\u03c3igma.txt", 0x3F, ["\u03c3IGMA.TXT"], 18),          # 05h on disk, E5h to DOS
        ("sub\\file.txt", 0x3F, ["FILE.TXT"], 18),
        ("/SUB/FILE.TXT", 0x3F, ["FILE.TXT"], 18),
        # "." or ".." last: the directory it names, by its own entry in its parent, as the DOS
        # kernels find it; the root has none.
        ("SUB\\.", 0x3F, ["SUB"], 18),
        ("SUB\\DEEP\\..", 0x3F, ["SUB"], 18),
        ("SUB\\..", 0x3F, [], 2),
        ("SUB\\DEEP\\..\\FILE.TXT", 0x3F, ["FILE.TXT"], 18),
        ("SUB\\.\\FILE.TXT", 0x3F, ["FILE.TXT"], 18),
        ("SUB\\DEEP\\..\\..\\README", 0x3F, ["README"], 18),
        ("SUB\\*.*", 0x3F, [".", "..", "DEEP", "FILE.TXT"] + ["F%02d.DAT" % i for i in range(24)], 18),
        ("SUB\\*.TXT", 0x00, ["FILE.TXT"], 18),
        ("DELETED.TXT", 0x3F, [], 2),
        ("NOSUCH.TXT", 0x3F, [], 2),
        ("NO*.TXT", 0x3F, [], 18),
        ("", 0x3F, [], 2),
        ("SUB\\", 0x3F, [], 2),
        ("NOSUCH\\*.*", 0x3F, [], 3),
        ("S*\\FILE.TXT", 0x3F, [], 3),
        ("SUB\\D?EP\\*.*", 0x3F, [], 3),
        ("README\\X", 0x3F, [], 3),
        (".\\README", 0x3F, ["README"], 18),  # "." at the root is the root, as DOS reads a path
        ("SUB\\\\FILE.TXT", 0x3F, [], 3),
        ("Q:*.*", 0x3F, [], 3),              # a drive that is not mapped
        ("1:*.*", 0x3F, [], 3),
    ]

    def test_cases(self):
        args = drive_args(VOLUMES.kinds["fat16"])
        for pattern, mask, expected, error in self.CASES:
            with self.subTest(pattern=pattern, mask=mask):
                rows, end = find(args, pattern.encode("cp437"), mask)
                self.assertEqual(names(rows), expected)
                self.assertEqual(end, error)

    def test_pattern_length_limit(self):
        args = drive_args(VOLUMES.kinds["fat16"])
        at_limit = "SUB\\" + "DEEP\\..\\" * 8 + "..\\" * 1
        at_limit += "R0" + "?" * (79 - len(at_limit) - 2)
        self.assertEqual(len(at_limit), 79)
        self.assertEqual(names(find(args, at_limit)[0]), ["R%02d" % i for i in range(10)])
        # One more character is not cut but refused: the cut pattern could name another entry.
        self.assertEqual(find(args, at_limit + "?"), ([], 3))

    def test_current_directory_and_drive(self):
        vol12, vol16 = VOLUMES.kinds["fat12"], VOLUMES.kinds["fat16"]
        args = drive_args(vol16) + drive_args(vol12, "D") + ["--cd", "D:\\SUB"]
        rows, _ = find(args, "FILE.TXT")
        self.assertEqual([(r["drive"], r["cluster"]) for r in rows], [(4, vol12.dir_cluster("SUB"))])
        self.assertEqual(names(find(args, "..\\README")[0]), ["README"])
        self.assertEqual(names(find(args, "C:SUB\\FILE.TXT")[0]), ["FILE.TXT"])   # C: stays at its root
        self.assertEqual(find(args, "C:FILE.TXT")[1], 2)

    def test_bad_current_directory_is_refused(self):
        vol = VOLUMES.kinds["fat16"]
        for cd in ["C:\\NOSUCH", "C:\\README", "Q:\\", "SUB"]:
            with self.subTest(cd=cd):
                result = probe(drive_args(vol) + ["--cd", cd], "find", "*.*")
                self.assertEqual(result.code, 255)
                self.assertIn("kronset: --cd", result.stderr)

    def test_searches_open_at_once_do_not_disturb_each_other(self):
        vol = VOLUMES.kinds["fat12"]
        args = drive_args(vol)
        alone = [names(find(args, p)[0]) for p in ["SUB\\*.*", "*.*"]]
        rows = probe(args, "interleave", "SUB\\*.*", "*.*").rows
        together = [[bytes.fromhex(r["name"]).decode("cp437") for r in rows if r["search"] == s] for s in (1, 2)]
        self.assertEqual(together, alone)


if __name__ == "__main__":
    unittest.main()
