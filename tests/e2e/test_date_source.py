"""/f and /i through the real binary on real images: the working time taken from an entry's stamp,
the echo of a wildcard source, and the error line for a missing one. Nothing is written."""

import datetime
import unittest

import fatimage

FILE = datetime.datetime(2001, 2, 3, 4, 5, 6)
HIDDEN = datetime.datetime(2011, 12, 13, 14, 15, 16)
SYSTEM = datetime.datetime(1995, 6, 7, 8, 9, 10)
SHOWN = "Datum=%d.%d.%d, Uhrzeit=%02d:%02d:%02d"


def shown(when):
    return SHOWN % (when.day, when.month, when.year, when.hour, when.minute, when.second)


def populate(vol):
    vol.mkdir("SUB")
    vol.put("SUB/FILE.TXT", b"text", stamp=FILE)
    vol.put("SUB/OTHER.DLL", b"dll", stamp=HIDDEN)
    vol.put("HIDDEN.SYS", b"h", stamp=HIDDEN)
    vol.attrib("HIDDEN.SYS", "+h")
    vol.put("SYSTEM.DAT", b"s", stamp=SYSTEM)
    vol.attrib("SYSTEM.DAT", "+s")
    return vol


def setUpModule():
    global TMP, VOLUMES
    TMP = fatimage.TempDir()
    tmp = TMP.__enter__()
    VOLUMES = {
        "fat12": populate(fatimage.make_floppy(tmp / "f12.img")),
        "fat16": populate(fatimage.make_volume(tmp / "f16.img", 16)),
        "fat32": populate(fatimage.make_volume(tmp / "f32.img", 32)),
        "mbr": populate(fatimage.make_disk(tmp / "mbr.img", [dict(size_kb=1024), dict(size_kb=20480, fat=16)])[1]),
        "gpt": populate(fatimage.make_disk(tmp / "gpt.img", [dict(size_kb=40960, fat=32)], table="gpt")[0]),
    }


def tearDownModule():
    TMP.__exit__(None, None, None)


class DateSource(unittest.TestCase):
    def run_on(self, vol, *args):
        before = vol.snapshot()
        run = fatimage.run_kronset(["--cp437", "--image", vol.spec], list(args))
        self.assertEqual(vol.snapshot(), before)
        return run

    def test_file_stamp_on_every_kind_of_volume(self):
        for kind, vol in VOLUMES.items():
            with self.subTest(kind=kind):
                run = self.run_on(vol, "/f", "SUB\\FILE.TXT", "/i")
                self.assertEqual((run.code, run.lines), (0, [shown(FILE)]))

    def test_sources(self):
        vol = VOLUMES["fat16"]
        sub = vol.entry("SUB")
        sub_time = datetime.datetime(*fatimage.unpack(sub.stamp))
        cases = [  # (source, lines before /i's line, time shown)
            ("sub\\file.txt", [], FILE),
            ("SUB", [], sub_time),
            ("HIDDEN.SYS", [], HIDDEN),
            ("SYSTEM.DAT", [], SYSTEM),
            ("SUB\\*.DLL", ["Datumsquelle=OTHER.DLL"], HIDDEN),
            ("SUB\\F?LE.*", ["Datumsquelle=FILE.TXT"], FILE),
            ("C:\\SUB\\FILE.TXT", [], FILE),
        ]
        for source, echo, when in cases:
            with self.subTest(source=source):
                run = self.run_on(vol, "/f", source, "/i")
                self.assertEqual((run.code, run.lines), (0, echo + [shown(when)]))

    def test_value_forms_and_order(self):
        vol = VOLUMES["fat12"]
        run = self.run_on(vol, "/g1.1.2000", "/v12.00.00", "/i", "/f:SUB\\FILE.TXT", "/i", "-F=HIDDEN.SYS", "/i")
        self.assertEqual(run.lines, [shown(datetime.datetime(2000, 1, 1, 12)), shown(FILE), shown(HIDDEN)])

    def test_missing_source_ends_the_run(self):
        vol = VOLUMES["fat32"]
        long_source = "SUB\\" + "X" * 80
        cases = [
            ("NOSUCH.TXT", 2),
            ("SUB\\*.XYZ", 18),
            ("NOSUCH\\FILE.TXT", 3),
            ("S*\\FILE.TXT", 3),
            ("Q:FILE.TXT", 3),
            (long_source, 2),  # a long name is typed whole: no such file
        ]
        for source, error in cases:
            with self.subTest(source=source):
                run = self.run_on(vol, "/f", source, "/i", "SUB")
                self.assertEqual(run.code, 255)
                self.assertEqual(run.lines, ["Fehler %d: Konnte Datei %s nicht finden!?" % (error, source)])


if __name__ == "__main__":
    unittest.main()
