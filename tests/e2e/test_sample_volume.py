"""kronset on a volume that nobody here made: the FAT32 sample of Debian's forensics-samples-vfat.

The package ships a disk image (MBR, one FAT32 partition) that Linux filled with a tree of
pictures, films, sounds and office files: long names throughout, twins whose aliases differ only
in ~1/~2, lower-case names kept in long-name slots, and deleted folders whose long names stay
behind as deleted slots. One table of rows; each runs kronset on partition 1 of a fresh copy of
the image and reads the copy back from outside: mdir's listing (every entry by alias, long name
and stamp) changes in exactly the reported entries, which carry the new stamp; every byte that
changed lies in the time and date words of their short entries; fsck.fat -n finds the volume
clean, as it finds it shipped.

Where the package is not installed the test is skipped (exit 77), unless KRONSET_REQUIRE_DOS=1
or CI is set (.ci/run): there the fixtures must be at hand, and a missing image fails.
KRONSET_VFAT_SAMPLE names the packed image elsewhere.
"""

import datetime
import lzma
import os
import pathlib
import re
import shutil
import subprocess
import sys
import unittest

import fatimage

SAMPLE = pathlib.Path(os.environ.get("KRONSET_VFAT_SAMPLE", "/usr/share/forensics-samples/fs.vfat.xz"))
SKIP_CODE = 77
STAMP_ARGS = ["/g1.1.2000", "/v12.00.00"]
NEW = ("2000-01-01", "12:00")

IMG = "pic1/IMG_20200827_231612.jpg"
WA = "pic1/IMG-20191006-WA0002.jpg"
PEANUTS = "text1/a-text-pass-peanuts.pdf"   # A-TEXT~1.PDF
A5D = "text1/a-text-pass-A5d.pdf"           # A-TEXT~2.PDF
VID = "movie1/VID_20191220_170832.mp4"
DIRS = ["audio1", "movie1", "pic1", "text1"]

# name, host options, the program's arguments, lines (standard output, then standard error),
# entries stamped (paths of long names, as mdir lists them; "pic1/." for a "." entry)
CASES = [
    ("long name", [], [IMG], ["Datei IMG_20200827_231612.jpg okay."], [IMG]),
    ("alias ~2 by its long name", [], [A5D.replace("/", "\\")], ["Datei a-text-pass-A5d.pdf okay."], [A5D]),
    ("alias typed: the long name shown", [], ["PIC1\\IMG_20~1.JPG"], ["Datei IMG_20200827_231612.jpg okay."], [IMG]),
    ("wildcard that only long names fit", [], ["pic1\\IMG_2020*"], ["Datei IMG_20200827_231612.jpg okay."], [IMG]),
    ("wildcard on long and short names", [], ["text1/a-text.*"],
     ["Datei a-text.docx okay.", "Datei a-text.odt okay.", "Datei a-text.pdf okay."],
     ["text1/a-text.docx", "text1/a-text.odt", "text1/a-text.pdf"]),
    ("wildcard on twins", [], ["text1/a-text-pass-*"],
     ["Datei a-text-pass-peanuts.pdf okay.", "Datei a-text-pass-A5d.pdf okay."], [PEANUTS, A5D]),
    ("directory, DOS mode", [], ["text1"], ["Verzeichnis text1 okay."], ["text1", "text1/.", "text1/.."]),
    ("directory, UNIX mode", [], ["/u", "pic1"], ["Verzeichnis pic1 okay."], ["pic1", "pic1/."]),
    ("path through a directory, UNIX mode", [], ["/u", "./" + VID], ["Datei VID_20191220_170832.mp4 okay."], [VID]),
    ("--recursive", ["--recursive"], ["*.jpg"],
     ["Datei pic1\\%s okay." % n for n in ("IMG-20191006-WA0002.jpg", "IMG_1054.JPG", "IMG_20200827_231612.jpg",
                                           "debian_logo.jpg", "empty.jpg")],
     [WA, "pic1/IMG_1054.JPG", IMG, "pic1/debian_logo.jpg", "pic1/empty.jpg"]),
    ("--recursive, every entry", ["--recursive"], ["*.*"], None, None),   # lines and entries: all of them
    ("deleted folder, its long name left behind", [], ["audio2", "pic2\\*.*"],
     ["kronset: 'audio2': Datei oder Verzeichnis nicht gefunden (DOS-Fehler 2)",
      "kronset: 'pic2\\*.*': Pfad nicht gefunden (DOS-Fehler 3)"], []),
    ("/f by long name", [], ["/f", VID, "/i"], ["Datum=27.10.2020, Uhrzeit=04:01:00"], []),
]


def extract(target):
    """The shipped image, unpacked into `target`."""
    with lzma.open(SAMPLE) as packed, open(target, "wb") as out:
        shutil.copyfileobj(packed, out, 1 << 20)
    return target


def listing(vol):
    """mdir's recursive listing of the volume: {long path: (short path, date, time)}; an entry
    without a long name is keyed by its short name; "." and ".." by "DIR/." and "DIR/..". Dates
    and times as mdir shows them (to the minute)."""
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1", TZ="UTC", LC_ALL="C.UTF-8")   # long names as UTF-8
    done = subprocess.run(["mdir", "-/", "-a", "-i", vol.mtools_image, "::/"], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=env)
    if done.returncode != 0:
        raise AssertionError("mdir: " + done.stderr.decode(errors="replace"))
    entries, short_dirs, here = {}, {"": ""}, ""
    for line in done.stdout.decode("utf-8").splitlines():
        header = re.match(r"Directory for ::/(.*)$", line)
        if header:
            here = header.group(1).rstrip("/")
            continue
        m = re.match(r"(.{8}) (.{3}) +(<DIR>|\d+) +(\d{4}-\d\d-\d\d) +(\d+:\d\d) ?(?: (.*))?$", line)
        if not m:
            continue
        base, ext = m.group(1).rstrip(), m.group(2).rstrip()
        short = base + ("." + ext if ext else "")
        name = m.group(6) or short
        path = here + "/" + name if here else name
        short_path = short_dirs[here] + "/" + short if here else short
        if m.group(3) == "<DIR>" and short not in (".", ".."):
            short_dirs[path] = short_path
        entries[path] = (short_path, m.group(4), m.group(5).rjust(5, "0"))
    return entries


def changed_bytes(a, b):
    """The offsets of the bytes in which two files of one size differ (cmp -l)."""
    done = subprocess.run(["cmp", "-l", str(a), str(b)], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode > 1:
        raise AssertionError("cmp: " + done.stderr.decode(errors="replace"))
    return [int(line.split()[0]) - 1 for line in done.stdout.decode().splitlines()]


def run(vol, host_args, program_args):
    """kronset on the volume, UTF-8 lines in the C locale, German asked for by LANGUAGE: (exit
    code, standard output's lines followed by standard error's)."""
    env = {k: v for k, v in os.environ.items() if k not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")}
    done = subprocess.run([fatimage.KRONSET, "--image", vol.spec] + host_args + ["--"] + STAMP_ARGS + program_args,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120, env=dict(env, TZ="UTC", LANGUAGE="de"))
    return done.returncode, (done.stdout + done.stderr).decode("utf-8").splitlines()


class SampleVolume(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = fatimage.TempDir()
        cls.dir = cls.tmp.__enter__()
        cls.pristine = fatimage.Volume(extract(cls.dir / "fs.vfat"), offset=2048 * 512, partition=1)
        cls.pristine.fsck()
        cls.before = listing(cls.pristine)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.__exit__(None, None, None)

    def test_what_it_holds(self):
        # The shape that makes it worth a test: long names beside their aliases, ~1/~2 twins,
        # lower-case names, entries without a long name.
        b = self.before
        self.assertEqual(b[IMG][0], "PIC1/IMG_20~1.JPG")
        self.assertEqual((b[PEANUTS][0], b[A5D][0]), ("TEXT1/A-TEXT~1.PDF", "TEXT1/A-TEXT~2.PDF"))
        self.assertEqual(b["pic1"][0], "PIC1")
        self.assertIn("pic1/IMG_1054.JPG", b)
        self.assertNotIn("audio2", b)

    def test_table(self):
        for name, host_args, args, lines, stamped in CASES:
            with self.subTest(name):
                shutil.copyfile(self.pristine.path, self.dir / "case.img")
                vol = fatimage.Volume(self.dir / "case.img", self.pristine.offset, self.pristine.partition)
                code, out = run(vol, host_args, args)
                if lines is None:
                    # Every entry of the volume, by its path; the folders (and their "." and "..")
                    # first, as DOS mode stamps them, then the walk's files.
                    stamped = sorted(self.before)
                    files = [p for p in self.before if "/" in p and not p.endswith((".", ".."))]
                    lines = ["Verzeichnis %s okay." % d for d in DIRS] + [
                        "Datei %s okay." % p.replace("/", "\\") for p in files]
                self.assertEqual(out, lines)
                self.assertEqual(code, 1 if any(l.startswith("kronset:") for l in lines) else 0)
                after = listing(vol)
                changed = sorted(p for p in self.before if after.get(p) != self.before[p])
                self.assertEqual(changed, sorted(stamped))
                for p in stamped:
                    self.assertEqual(after[p], (self.before[p][0],) + NEW, p)
                entries = [vol.entry(self.before[p][0]) for p in stamped]
                self.assertEqual({e.stamp for e in entries} - {fatimage.pack(datetime.datetime(2000, 1, 1, 12))}, set())
                words = [(e.offset + 0x16, e.offset + 0x1A) for e in entries]
                stray = [at for at in changed_bytes(self.pristine.path, vol.path)
                         if not any(lo <= at < hi for lo, hi in words)]
                self.assertEqual(stray, [], "bytes changed outside the stamped entries' time and date words")
                vol.fsck()


if __name__ == "__main__":
    if not SAMPLE.exists():
        if os.environ.get("KRONSET_REQUIRE_DOS") != "1" and not os.environ.get("CI"):
            print("skipped: no %s (Debian package forensics-samples-vfat; scripts/install-deps.sh "
                  "installs it)" % SAMPLE)
            sys.exit(SKIP_CODE)
        print("no %s: install forensics-samples-vfat (scripts/install-deps.sh)" % SAMPLE)
        sys.exit(1)
    unittest.main()
