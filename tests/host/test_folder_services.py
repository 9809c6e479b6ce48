"""The drive services of the Linux backend on a host folder, which acts as a network drive: find
records against what the folder holds (read back with os.stat), MS-DOS's rules for patterns and
masks as on FAT volumes, no parameter block and no sector, and open, set time, close."""

import datetime
import os
import pathlib
import tempfile
import unittest

from hostprobe import fatimage, find, names, probe

os.environ["TZ"] = "UTC"   # the probe reads host times in it, and so do the checks here

OLD = datetime.datetime(2001, 2, 3, 4, 5, 6, tzinfo=datetime.timezone.utc)
NEW = datetime.datetime(2024, 7, 1, 9, 5, 6, tzinfo=datetime.timezone.utc)
ROOT_NAMES = ["AUTOEXEC.BAT", "LONGFI~1.TXT", "README", "RO.TXT", "SUB", "LOWER.TXT"]
NOBODY = 65534


def put(path, data=b"", when=OLD):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
    os.utime(path, (when.timestamp(), when.timestamp()))


def populate(root):
    put(root / "AUTOEXEC.BAT", b"@echo off")
    put(root / "Long File Name.txt", b"long")
    put(root / "README", b"six")
    put(root / "RO.TXT", b"ro")
    os.chmod(root / "RO.TXT", 0o444)
    put(root / "lower.txt", b"lower")
    put(root / "SUB" / "FILE.TXT", b"text")
    (root / "SUB" / "DEEP").mkdir()
    for d in (root / "SUB" / "DEEP", root / "SUB"):
        os.utime(d, (OLD.timestamp(), OLD.timestamp()))


def setUpModule():
    global TMP, ROOT
    TMP = tempfile.TemporaryDirectory(prefix="kronset-")
    os.chmod(TMP.name, 0o755)   # runs as nobody reach into it
    ROOT = pathlib.Path(TMP.name) / "root"
    populate(ROOT)


def tearDownModule():
    TMP.cleanup()


def drive(letter="C"):
    return ["--drive", "%s:=%s" % (letter, ROOT)]


def stamp_of(path):
    st = os.stat(path)
    return fatimage.pack(datetime.datetime.fromtimestamp(st.st_mtime, datetime.timezone.utc))


class FindRecords(unittest.TestCase):
    def check_directory(self, dos_dir, host_dir, expected_names):
        rows, error = find(drive("E"), "E:" + dos_dir + "*.*")
        self.assertEqual(error, 18)
        self.assertEqual(names(rows), expected_names)
        host_names = sorted(os.listdir(host_dir))
        if dos_dir:
            host_names = [".", ".."] + host_names
        for position, (row, host_name) in enumerate(zip(rows, host_names)):
            with self.subTest(name=host_name):
                path = host_dir / host_name
                record = bytes.fromhex(row["record"])
                self.assertEqual(row["drive"], 0x85)       # E:, reached as through a redirector
                self.assertEqual(row["index"], position)   # the position in the sorted listing
                self.assertEqual(record[0x0F:0x11], b"\0\0")
                is_dir = path.is_dir()
                attr = (0x10 if is_dir else 0x20) | (0 if os.stat(path).st_mode & 0o200 else 0x01)
                self.assertEqual(row["attr"], attr)
                self.assertEqual(row["stamp"], stamp_of(path))
                self.assertEqual(row["size"], 0 if is_dir else os.stat(path).st_size)

    def test_every_field_matches_the_folder(self):
        self.check_directory("", ROOT, ROOT_NAMES)
        self.check_directory("SUB\\", ROOT / "SUB", [".", "..", "DEEP", "FILE.TXT"])
        self.check_directory("\\SUB\\DEEP\\", ROOT / "SUB" / "DEEP", [".", ".."])

    def test_searches_open_at_once_do_not_disturb_each_other(self):
        alone = [names(find(drive(), p)[0]) for p in ["SUB\\*.*", "*.*"]]
        rows = probe(drive(), "interleave", "SUB\\*.*", "*.*").rows
        together = [[bytes.fromhex(r["name"]).decode("cp437") for r in rows if r["search"] == s] for s in (1, 2)]
        self.assertEqual(together, alone)


class PatternsAndMasks(unittest.TestCase):
    """The rules of the FAT searches, on a folder. Each case: pattern, mask, names, closing error."""

    FILES = ["AUTOEXEC.BAT", "LONGFI~1.TXT", "README", "RO.TXT", "LOWER.TXT"]
    CASES = [
        ("*.*", 0x3F, ROOT_NAMES, 18),
        ("*.*", 0x00, FILES, 18),
        ("*.*", 0x08, [], 18),                       # a folder has no volume label
        ("*", 0x3F, ROOT_NAMES, 18),                # "*" fits every host name, the long name
        ("Long F*", 0x3F, ["LONGFI~1.TXT"], 18),
        ("readme", 0x3F, ["README"], 18),
        ("C:readme", 0x3F, ["README"], 18),
        ("longfi~1.txt", 0x3F, ["LONGFI~1.TXT"], 18),
        ("long file NAME.TXT", 0x3F, ["LONGFI~1.TXT"], 18),  # the host name, without regard to case
        ("LOWER.TXT", 0x3F, ["LOWER.TXT"], 18),
        ("autoexecute.batch", 0x3F, ["AUTOEXEC.BAT"], 18),
        ("sub\\file.txt", 0x3F, ["FILE.TXT"], 18),
        ("/SUB/FILE.TXT", 0x3F, ["FILE.TXT"], 18),
        ("SUB\\.", 0x3F, ["."], 18),
        ("SUB\\..", 0x3F, [".."], 18),
        ("SUB\\DEEP\\..\\FILE.TXT", 0x3F, ["FILE.TXT"], 18),
        ("SUB\\DEEP\\..\\..\\README", 0x3F, ["README"], 18),
        ("SUB\\*.*", 0x00, ["FILE.TXT"], 18),
        ("NOSUCH.TXT", 0x3F, [], 2),
        ("NO*.TXT", 0x3F, [], 18),
        ("", 0x3F, [], 2),
        ("SUB\\", 0x3F, [], 2),
        ("..", 0x3F, [], 2),                         # the root has neither "." nor ".."
        ("..\\README", 0x3F, [], 3),
        (".\\README", 0x3F, ["README"], 18),        # "." at the root is the root, as on DOS
        ("SUB\\..\\..\\README", 0x3F, [], 3),
        ("NOSUCH\\*.*", 0x3F, [], 3),
        ("S*\\FILE.TXT", 0x3F, [], 3),
        ("README\\X", 0x3F, [], 3),
        ("SUB\\\\FILE.TXT", 0x3F, [], 3),
        ("Q:*.*", 0x3F, [], 3),
    ]

    def test_cases(self):
        for pattern, mask, expected, error in self.CASES:
            with self.subTest(pattern=pattern, mask=mask):
                rows, end = find(drive(), pattern.encode("cp437"), mask)
                self.assertEqual(names(rows), expected)
                self.assertEqual(end, error)

    def test_pattern_length_limit(self):
        at_limit = "SUB\\.\\" + "DEEP\\..\\" * 8 + "FILE*.TX?"
        self.assertEqual(len(at_limit), 79)
        self.assertEqual(names(find(drive(), at_limit)[0]), ["FILE.TXT"])
        # One more character is not cut but refused: the cut pattern could name another entry.
        self.assertEqual(find(drive(), at_limit + "?"), ([], 3))

    def test_current_directory(self):
        args = drive("C") + ["--cd", "C:\\SUB\\DEEP"]
        self.assertEqual(names(find(args, "..\\FILE.TXT")[0]), ["FILE.TXT"])
        self.assertEqual(names(find(args, "*.*")[0]), [".", ".."])
        self.assertEqual(names(find(args, "\\README")[0]), ["README"])
        for cd in ["C:\\NOSUCH", "C:\\README", "C:\\.."]:
            with self.subTest(cd=cd):
                self.assertEqual(probe(drive() + ["--cd", cd], "find", "*.*").code, 255)


class NoSectorAccess(unittest.TestCase):
    def test_parameter_blocks_are_refused(self):
        for number in (0, 3):
            self.assertEqual(probe(drive(), "dpb", number).rows[0]["al"], 0xFF)
            self.assertEqual(probe(drive(), "extdpb", number).rows[0]["ok"], False)

    def test_sectors_report_an_unknown_unit(self):
        for command, form, number, ax in [("read", "classic", 2, 0x0101), ("read", "packet", 2, 0x0101),
                                          ("read", "ext", 3, 0x0001), ("write", "packet", 2, 0x0101),
                                          ("write", "ext", 3, 0x0001)]:
            with self.subTest(command=command, form=form):
                row = probe(drive(), command, form, number, 0, *(["00" * 512] if command == "write" else [])).rows[0]
                self.assertEqual((row["ok"], row["ax"]), (False, ax))


class OpenSetClose(unittest.TestCase):
    WORDS = (fatimage.pack(NEW) & 0xFFFF, fatimage.pack(NEW) >> 16)

    def stamp(self, path, user=None):
        result = probe(drive(), "stamp", path, *self.WORDS, user=user)
        self.assertEqual(result.code, 0, result)
        return result.rows[0]

    def test_stamps_reach_the_modification_time_only(self):
        for dos_path, host_path in [("SUB\\FILE.TXT", "SUB/FILE.TXT"), ("longfi~1.txt", "Long File Name.txt"),
                                    ("RO.TXT", "RO.TXT"), ("lower.TXT", "lower.txt")]:
            with self.subTest(path=dos_path):
                path = ROOT / host_path
                before = os.stat(path)
                self.assertEqual(self.stamp(dos_path), {"open": True, "set": True, "close": True, "error": 0})
                after = os.stat(path)
                self.assertEqual(after.st_mtime, NEW.timestamp())
                self.assertEqual((after.st_atime_ns, after.st_mode, after.st_size),
                                 (before.st_atime_ns, before.st_mode, before.st_size))
                os.utime(path, (before.st_atime, OLD.timestamp()))

    def test_what_cannot_be_opened(self):
        for path in ["SUB", "SUB\\.", "SUB\\DEEP", "NOSUCH.TXT", "*.TXT", "..\\README", "SUB\\", "Q:README"]:
            with self.subTest(path=path):
                self.assertFalse(self.stamp(path)["open"])

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run as another user")
    def test_ownership_decides_the_set_time(self):
        # Someone else's file opens but refuses its time: access denied, 5. One's own file that
        # may not even be read still takes its stamp, through a handle on its path.
        put(ROOT / "MINE.TXT", b"mine")
        os.chown(ROOT / "MINE.TXT", NOBODY, NOBODY)
        os.chmod(ROOT / "MINE.TXT", 0)
        try:
            self.assertEqual(self.stamp("README", user=NOBODY), {"open": True, "set": False, "close": True, "error": 5})
            self.assertEqual(stamp_of(ROOT / "README"), fatimage.pack(OLD))
            self.assertEqual(self.stamp("MINE.TXT", user=NOBODY), {"open": True, "set": True, "close": True, "error": 0})
            self.assertEqual(stamp_of(ROOT / "MINE.TXT"), fatimage.pack(NEW))
        finally:
            os.remove(ROOT / "MINE.TXT")


if __name__ == "__main__":
    unittest.main()
