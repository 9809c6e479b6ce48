"""Names typed whole on Linux: long names of up to 255 characters and paths longer than DOS's 79
characters, as targets, as /f's value and in --cd, wildcards included, on an image (long names
written by mtools, read back with mdir) and on a host folder; an argument holding a control
character names one entry (or none); a path of 8.3 names alone keeps DOS's 79 characters."""
import datetime
import os
import re
import subprocess
import unittest

import fatimage

N200 = "n" * 196 + ".txt"
N255 = "Long " * 50 + "1.txt"
DIRS = ["D" * 70, "E" * 70, "F" * 70]
DEEP = "/".join(DIRS + ["G" * 90 + ".txt"])  # 307 characters
# 40 levels of long folder names, 2,186 characters: deeper than DOS's 79 characters can hold
# even with every name as a token.
LEVELS = ["Level %02d of a deep tree whose folders have long names" % n for n in range(1, 41)]
ABYSS = "/".join(LEVELS + ["The file at the bottom.txt"])
# Long names as short as 8.3 names ("My Dir 1": a blank makes them long), 109 characters in all.
SHORTS = ["My Dir %d" % n for n in range(1, 13)]
NEAR = "/".join(SHORTS + ["My notes.txt"])
DECOY = "n" * 76 + ".txt"  # the 200-character name cut at 80: never found in its place
FILES = [N200, N255, DEEP, ABYSS, NEAR, DECOY, "A.TXT"]
STAMP = ["/g1.1.2001", "/v12.00.00"]
WHEN = datetime.datetime(2001, 1, 1, 12, 0)


def run(args, host_args):
    env = dict(os.environ, TZ="UTC", LANGUAGE="de")
    done = subprocess.run([fatimage.KRONSET] + host_args + ["--"] + args, capture_output=True, timeout=60,
                          env=env)
    return done.returncode, done.stdout.decode() + done.stderr.decode()


class Image:
    """The files in a FAT16 image, made by mtools; stamps read back by mdir."""

    def __init__(self, tmp):
        self.volume = fatimage.make_volume(tmp / "v.img", 16)
        for d in range(1, len(DIRS) + 1):
            self.volume.mkdir("/".join(DIRS[:d]))
        for d in range(1, len(LEVELS) + 1):
            self.volume.mkdir("/".join(LEVELS[:d]))
        for d in range(1, len(SHORTS) + 1):
            self.volume.mkdir("/".join(SHORTS[:d]))
        for name in FILES:
            self.volume.put(name, b"x", stamp=datetime.datetime(1999, 9, 9, 9, 9, 8))
        self.host = ["--image", str(self.volume.path)]
        self.drive = "C:"

    def stamp(self, name):
        if name == "A.TXT":  # no long name: the test reader's entry
            return datetime.datetime(*fatimage.unpack(self.volume.entry(name).stamp)).replace(second=0)
        out = subprocess.run(["mdir", "-i", str(self.volume.path), "::/" + name], capture_output=True,
                             env=dict(os.environ, TZ="UTC", MTOOLS_SKIP_CHECK="1"), check=True).stdout.decode()
        leaf = name.split("/")[-1]
        line = next(line for line in out.splitlines() if line.endswith(" " + leaf))
        day, clock = re.search(r" (\d{4}-\d\d-\d\d) +(\d?\d:\d\d) ", line).groups()
        return datetime.datetime.strptime(day + " " + clock, "%Y-%m-%d %H:%M")


class Folder:
    """The same files in a host folder, served as drive E:."""

    def __init__(self, tmp):
        self.root = tmp / "folder"
        (self.root / "/".join(DIRS)).mkdir(parents=True)
        (self.root / "/".join(LEVELS)).mkdir(parents=True)
        (self.root / "/".join(SHORTS)).mkdir(parents=True)
        for name in FILES:
            (self.root / name).write_bytes(b"x")
            os.utime(self.root / name, (936868148, 936868148))
        self.host = ["--drive", "E:=" + str(self.root), "--cd", "E:\\"]
        self.drive = "E:"

    def stamp(self, name):
        return datetime.datetime.fromtimestamp(os.stat(self.root / name).st_mtime, datetime.timezone.utc).replace(
            tzinfo=None)


class TypedNames(unittest.TestCase):
    def each_drive(self):
        for kind in (Image, Folder):
            with fatimage.TempDir() as tmp:
                yield kind.__name__, kind(tmp)

    def test_long_names_and_paths_typed_whole(self):
        # (arguments, the one file stamped, the name its line shows)
        leaf = DEEP.split("/")[-1]
        abyss_leaf = ABYSS.split("/")[-1]
        cases = [  # the /f rows first, while their sources keep their stamps
            (["/f", N200, "/i", "A.TXT"], "A.TXT", "A.TXT"),         # /f's value, then a target
            (["/f" + DEEP, "/i", "A.TXT"], "A.TXT", "A.TXT"),
            (["/f", ABYSS, "/i", "A.TXT"], "A.TXT", "A.TXT"),
            ([N200], N200, N200),
            ([N255], N255, N255),
            ([DEEP], DEEP, leaf),
            ([DEEP.replace("/", "\\")], DEEP, leaf),
            (["Long " * 40 + "*"], N255, N255),                      # a wildcard after a long name
            ([DEEP[:-20] + "*.txt"], DEEP, leaf),
            ([ABYSS], ABYSS, abyss_leaf),
            ([ABYSS.replace("/", "\\")[:-10] + "*"], ABYSS, abyss_leaf),  # a wildcard 40 levels down
            ([NEAR], NEAR, "My notes.txt"),                           # short long names past 79
            ([NEAR[:-12] + "*.t?t"], NEAR, "My notes.txt"),
        ]
        for kind, drive in self.each_drive():
            for args, stamped, shown in cases:
                with self.subTest(kind=kind, args=[a[:30] for a in args]):
                    # /f takes the source's stamp (9 September 1999): that on A.TXT shows it was read.
                    code, out = run(STAMP + args, drive.host)
                    self.assertEqual(code, 0, out)
                    self.assertIn(shown + " okay.", out)
                    if args[0].startswith("/f"):
                        self.assertIn("Datum=9.9.1999", out)
                    else:
                        self.assertEqual(drive.stamp(stamped), WHEN)
                        self.assertNotEqual(drive.stamp(DECOY), WHEN)
            with self.subTest(kind=kind, what="--cd"):
                cd = drive.drive + "\\" + "\\".join(DIRS)
                code, out = run(STAMP + ["G*"], drive.host + ["--cd", cd])
                self.assertEqual((code, out.count(" okay.")), (0, 1), out)
            with self.subTest(kind=kind, what="--cd 40 levels down"):
                code, out = run(STAMP + ["*.txt"], drive.host + ["--cd", drive.drive + "\\" + "\\".join(LEVELS)])
                self.assertEqual(code, 0, out)
                self.assertIn(abyss_leaf + " okay.", out)
            with self.subTest(kind=kind, what="*.txt 40 levels down: the file, never . or .."):
                code, out = run(STAMP + ["/".join(LEVELS) + "/*.txt"], drive.host)
                self.assertEqual((code, out.count(" okay.")), (0, 1), out)
            with self.subTest(kind=kind, what="a missing folder 40 levels down"):
                missing = "/".join(LEVELS[:-1] + ["Level 99 is not there", "x.txt"])
                code, out = run(STAMP + [missing], drive.host)
                self.assertEqual(code, 1)
                self.assertIn("'" + missing + "'", out)  # the whole path
                self.assertIn("Fehler 3", out)
            with self.subTest(kind=kind, what="8.3 path over 79 characters"):
                code, out = run(STAMP + ["SUB\\" * 16 + "A.TXT"], drive.host)
                self.assertEqual(code, 1)
                self.assertIn("Fehler 3", out)

    def test_a_control_character_stays_inside_its_argument(self):
        with fatimage.TempDir() as tmp:
            folder = Folder(tmp)
            names = ("x\ny.txt", "x", "y.txt", "z")
            for argument, stamped in (("x\ny.txt", ["x\ny.txt"]), ("x\ty.txt", []), ("x\rz", []),
                                      ("x\x1b", []), ("\nz", [])):
                with self.subTest(argument=argument):
                    for name in names:
                        (folder.root / name).write_bytes(b"")
                        os.utime(folder.root / name, (936868148, 936868148))
                    code, _ = run(STAMP + [argument], folder.host)
                    self.assertEqual(code, 0 if stamped else 1)
                    for name in names:
                        self.assertEqual(folder.stamp(name) == WHEN, name in stamped, repr(name))
        # On an image no long name holds a control character: the argument names none.
        with fatimage.TempDir() as tmp:
            image = Image(tmp)
            code, _ = run(STAMP + ["A.TXT\n" + N200], image.host)
            self.assertEqual(code, 1)
            self.assertNotEqual(image.stamp("A.TXT"), WHEN)
            self.assertNotEqual(image.stamp(N200), WHEN)


if __name__ == "__main__":
    unittest.main()
