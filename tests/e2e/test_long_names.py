"""Long names (VFAT) on images that mtools wrote, and the same names in a host folder.

One table of names. Each case runs kronset with its arguments on a fresh copy of the fixture and
checks the lines (UTF-8, long names) and, reading the image back from outside, that exactly the
short entries of the reported entries changed, and only in their time and date words; fsck.fat
finds the image clean. The folder rows run the same arguments on a host folder of the same names.
Then: slots that are damaged in each way a reader meets (the entry is then known by its 8.3 name
alone), --short-names and --cp437, and on host folders the short names that code page 437 gives
(ÄRGER.TXT, its twin's ÄRGER~1.TXT). "./" and "." at the root of each kind of drive: test_names.py.
"""

import datetime
import os
import pathlib
import shutil
import subprocess
import unittest

import fatimage

NEW = datetime.datetime(2000, 1, 1, 12, 0, 0)
OLD = datetime.datetime(1999, 9, 9, 9, 9, 8)
STAMP_ARGS = ["/g1.1.2000", "/v12.00.00"]

DOC = "My Long Document.txt"
JAN = "Report 2024 January.txt"
FEB = "Report 2024 February.txt"
UMLAUT = "Ärger über Öl.txt"          # code page 437 holds every character
FOREIGN = "日本語のファイル €.txt"      # code page 437 holds none of them
PROG = "Program Files"
INNER = "Program Files/Inner Folder"
DEEP = "Program Files/Inner Folder/deep file.txt"

FILES = [DOC, JAN, FEB, UMLAUT, FOREIGN, "README.TXT", DEEP]
DIRS = [PROG, INNER]


def run(host_args, program_args):
    """kronset with UTF-8 output in the C locale, German asked for by LANGUAGE: (exit code, lines:
    standard output's, then standard error's)."""
    args = [fatimage.KRONSET] + list(host_args) + ["--"] + list(program_args)
    env = {k: v for k, v in os.environ.items() if k not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")}
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                          env=dict(env, TZ="UTC", LANGUAGE="de"))
    return done.returncode, (done.stdout + done.stderr).decode("utf-8").splitlines()


def long_name_map(vol, path=""):
    """{long name: short name} of a directory, read from its slots by this test's own reader."""
    names, pending = {}, []
    for entry in vol.slots(path):
        if entry.is_long_name:
            raw = entry.raw
            units = raw[1:11] + raw[14:26] + raw[28:32]
            pending.insert(0, units.decode("utf-16-le"))
            continue
        if entry.is_live and pending:
            names["".join(pending).split("\0")[0]] = entry.short_name
        pending = []
    return names


def short_path(vol, path):
    """The 8.3 path of a path of long names ("SUB/." keeps its dot)."""
    parts, done = path.split("/"), []
    for part in parts:
        if part in (".", ".."):
            done.append(part)
            continue
        done.append(long_name_map(vol, "/".join(done)).get(part, part))
    return "/".join(done)


def make_fixture(path):
    vol = fatimage.make_volume(path, fat=16)
    for d in DIRS:
        vol.mkdir(d)
    for f in FILES:
        vol.put(f, b"x", stamp=OLD)
    return vol


# args, expected lines, entries stamped (long-name paths)
CASES = [
    ("long name", [DOC], ["Datei %s okay." % DOC], [DOC]),
    ("alias ~2 only", [FEB], ["Datei %s okay." % FEB], [FEB]),
    ("wildcard on long names", ["Report 2024 *.txt"],
     ["Datei %s okay." % JAN, "Datei %s okay." % FEB], [JAN, FEB]),
    ("lower case", ["my long DOCUMENT.TXT"], ["Datei %s okay." % DOC], [DOC]),
    ("code page 437 name", [UMLAUT], ["Datei %s okay." % UMLAUT], [UMLAUT]),
    ("name beyond code page 437", [FOREIGN], ["Datei %s okay." % FOREIGN], [FOREIGN]),
    ("wildcard beyond code page 437", ["日本*"], ["Datei %s okay." % FOREIGN], [FOREIGN]),
    ("long path", [DEEP.replace("/", "\\")], ["Datei deep file.txt okay."], [DEEP]),
    ("long path, slashes", [DEEP], ["Datei deep file.txt okay."], [DEEP]),
    ("long directory, DOS mode", [INNER], ["Verzeichnis Inner Folder okay."],
     [INNER, INNER + "/.", INNER + "/.."]),
    ("long directory, UNIX mode", ["/u", PROG], ["Verzeichnis Program Files okay."],
     [PROG, PROG + "/.", INNER + "/.."]),
    ("/f by long name", ["/f", DOC.upper(), "/i"], ["Datum=9.9.1999, Uhrzeit=09:09:08"], []),
    ("/f wildcard", ["/f", "My*", "/i"],
     ["Datumsquelle=%s" % DOC, "Datum=9.9.1999, Uhrzeit=09:09:08"], []),
    ("./ at the root", ["./README.TXT", ".\\" + DOC], ["Datei README.TXT okay.", "Datei %s okay." % DOC],
     ["README.TXT", DOC]),
    ("not found as typed", ["日本*.doc"], ["kronset: '日本*.doc': kein passender Eintrag (DOS-Fehler 18)"], []),
]

RECURSIVE = (["--recursive"], ["*.txt"],
             ["Datei %s okay." % n for n in (DOC, JAN, FEB, UMLAUT, FOREIGN, "README.TXT")]
             + ["Datei Program Files\\Inner Folder\\deep file.txt okay."],
             [DOC, JAN, FEB, UMLAUT, FOREIGN, "README.TXT", DEEP])


class OnImages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = fatimage.TempDir()
        cls.dir = cls.tmp.__enter__()
        cls.fixture = make_fixture(cls.dir / "fixture.img")
        cls.fixture.fsck()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.__exit__(None, None, None)

    def fresh(self):
        path = self.dir / "case.img"
        shutil.copyfile(self.fixture.path, path)
        return fatimage.Volume(path)

    def check(self, host_args, args, lines, stamped):
        vol = self.fresh()
        before = vol.snapshot()
        code, out = run(["--image", str(vol.path)] + host_args, STAMP_ARGS + args)
        self.assertEqual(out, lines)
        self.assertEqual(code, 0 if not any(l.startswith("kronset:") for l in lines) else 1)
        paths = [short_path(vol, p) for p in stamped]
        self.assertEqual(fatimage.stamp_problems(vol, before, paths, fatimage.pack(NEW)), [])
        vol.fsck()

    def test_table(self):
        for name, args, lines, stamped in CASES:
            with self.subTest(name):
                self.check([], args, lines, stamped)

    def test_recursive(self):
        self.check(*RECURSIVE)

    def test_short_names_and_cp437(self):
        vol = self.fresh()
        aliases = long_name_map(vol)
        code, out = run(["--image", str(vol.path), "--short-names"], ["Report*.txt"])
        self.assertEqual(out, ["Datei %s okay." % aliases[n] for n in (JAN, FEB)])
        out = fatimage.run_kronset(["--image", str(vol.path)], [FOREIGN, "Report 2024 J*"])
        self.assertEqual(out.lines, ["Datei %s okay." % aliases[FOREIGN], "Datei %s okay." % aliases[JAN]])

    def test_error_lines_name_long_names_on_standard_error(self):
        # A read-only image: every entry gets error 19; its line names the long name, also one
        # beyond code page 437, on standard error.
        vol = self.fresh()
        user = fatimage.write_protect(vol)
        args = [fatimage.KRONSET, "--image", str(vol.path), "--wait", "0", "--", *STAMP_ARGS, FOREIGN, DEEP]
        if user is not None:
            args = ["setpriv", "--reuid=%d" % user, "--regid=%d" % user, "--clear-groups"] + args
        env = {k: v for k, v in os.environ.items() if k not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")}
        done = subprocess.run(args, capture_output=True, timeout=60, env=dict(env, LANGUAGE="de"))
        self.assertEqual((done.returncode, done.stdout), (1, b""))
        self.assertEqual(done.stderr.decode("utf-8").splitlines()[-2:],
                         ["kronset: Zeitstempel von '%s' nicht gesetzt: schreibgeschützt (DOS-Fehler 19)" % name
                          for name in (FOREIGN, "deep file.txt")])

    def test_lower_case_short_names(self):
        # mtools (as Windows NT and Linux) keeps an all-lower-case base or extension as an 8.3
        # entry with case flags and no long name: lines show it as those systems do.
        vol = self.fresh()
        vol.mkdir("LOW")
        for name in ("notes.txt", "build.TXT", "ä.txt"):
            vol.put("LOW/" + name, b"x", stamp=OLD)
        self.assertEqual(long_name_map(vol, "LOW"), {})
        before = vol.snapshot()
        code, out = run(["--image", str(vol.path)], STAMP_ARGS + ["LOW\\*.TXT", "low/NOTES.txt"])
        self.assertEqual((code, out), (0, ["Datei notes.txt okay.", "Datei build.TXT okay.", "Datei ä.txt okay.",
                                           "Datei notes.txt okay."]))
        paths = ["LOW/NOTES.TXT", "LOW/BUILD.TXT", "LOW/Ä.TXT"]
        self.assertEqual(fatimage.stamp_problems(vol, before, paths, fatimage.pack(NEW)), [])
        code, out = run(["--image", str(vol.path), "--short-names"], STAMP_ARGS + ["LOW\\ä.txt"])
        self.assertEqual((code, out), (0, ["Datei Ä.TXT okay."]))
        vol.fsck()

    def test_overlong_path(self):
        # 130 characters as typed; in 8.3 form the path is short.
        vol = self.fresh()
        deep = "A folder with a rather long name, longer than most"
        vol.mkdir(deep, deep + "/" + deep)
        vol.put(deep + "/" + deep + "/" + "and a file with a long name as well.txt", b"x", stamp=OLD)
        target = "\\".join([deep, deep, "and a file with a long name as well.txt"])
        self.assertGreater(len(target), 127)
        code, out = run(["--image", str(vol.path)], STAMP_ARGS + [target])
        self.assertEqual((code, out), (0, ["Datei and a file with a long name as well.txt okay."]))


def damage(vol, path, how):
    """Damages the long-name slots of `path` (a long name in the root) in one of the ways a reader
    meets; returns the entry's short name."""
    slots = vol.slots("")
    target = long_name_map(vol)[path]
    at = next(i for i, e in enumerate(slots) if e.is_live and e.short_name == target)
    first = at - 1
    while first > 0 and slots[first - 1].is_long_name:
        first -= 1
    lfn = slots[first:at]                      # physical order: highest ordinal first
    if how == "checksum":
        vol.write(lfn[0].offset + 13, bytes([lfn[0].raw[13] ^ 0xFF]))
    elif how == "order":
        a, b = lfn[0].raw, lfn[1].raw
        vol.write(lfn[0].offset, b)
        vol.write(lfn[1].offset, a)
    elif how == "orphan":                      # the short entry is gone: its slots stay
        vol.write(slots[at].offset, b"\xe5")
    elif how == "terminator":                  # padding without the terminating 0000h
        raw = bytearray(lfn[0].raw)
        for off in (1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30):
            if raw[off:off + 2] == b"\0\0":
                raw[off:off + 2] = b"\xff\xff"
        vol.write(lfn[0].offset, bytes(raw))
    elif how == "unflagged":                   # no slot flagged as the name's last
        vol.write(lfn[0].offset, bytes([lfn[0].raw[0] & 0x1F]))
    return target


class DamagedSlots(unittest.TestCase):
    def test_known_by_short_name_alone(self):
        with fatimage.TempDir() as tmp:
            for how in ("checksum", "order", "terminator", "unflagged", "orphan"):
                with self.subTest(how):
                    vol = fatimage.make_volume(tmp / ("%s.img" % how), fat=12)
                    vol.put("Long name number one.txt", b"1", stamp=OLD)
                    vol.put("Long name number two.txt", b"2", stamp=OLD)
                    short = damage(vol, "Long name number one.txt", how)
                    before = vol.snapshot()
                    code, out = run(["--image", str(vol.path)], STAMP_ARGS + ["Long name number one.txt"])
                    self.assertTrue(out[0].endswith("(DOS-Fehler 2)"), out)
                    code, out = run(["--image", str(vol.path)], STAMP_ARGS + ["*.*"])
                    expected = ["Datei Long name number two.txt okay."]
                    if how != "orphan":
                        expected.insert(0, "Datei %s okay." % short)
                    self.assertEqual(out, expected)
                    live = ["Long name number two.txt"] + ([] if how == "orphan" else [short])
                    self.assertEqual(fatimage.stamp_problems(
                        vol, before, [short_path(vol, p) for p in live], fatimage.pack(NEW)), [])


# Host folders only: short names built from code page 437. A host name that is a valid 8.3 name
# in code page 437 is its own short name, upper-cased as DOS upper-cases (84h to 8Eh, 85h to "A");
# its twin that differs only in case, and a name with characters the code page lacks, get "~N".
CP437_FILES = ["ÄRGER.TXT", "ärger.txt", "élan.txt", "àla.txt", "€uro.txt", "σ.txt", "README.TXT"]
CP437_CASES = [
    ("code page 437 8.3 name", [], ["ÄRGER.TXT"], ["Datei ÄRGER.TXT okay."], ["ÄRGER.TXT"]),
    ("its twin by its real name", [], ["ärger.txt"], ["Datei ärger.txt okay."], ["ärger.txt"]),
    ("its twin by its alias", ["--short-names"], ["ärger~1.txt"], ["Datei ÄRGER~1.TXT okay."], ["ärger.txt"]),
    ("upper-cased by DOS's table", ["--short-names"], ["ÉLAN.TXT", "ALA.TXT"],
     ["Datei ÉLAN.TXT okay.", "Datei ALA.TXT okay."], ["élan.txt", "àla.txt"]),
    ("every short name", ["--short-names"], ["*.TXT"],
     ["Datei %s okay." % n for n in ("ÄRGER.TXT", "ÄRGER~1.TXT", "ÉLAN.TXT", "ALA.TXT", "URO~1.TXT",
                                      "σ.TXT", "README.TXT")], CP437_FILES),
    ("8.3 pattern on an alias", [], ["?RGER~?.TXT"], ["Datei ärger.txt okay."], ["ärger.txt"]),
    ("no alias from ASCII alone", [], ["RGER~1.TXT"], ["kronset: 'RGER~1.TXT': Datei oder Verzeichnis nicht gefunden (DOS-Fehler 2)"], []),
]


class OnHostFolder(unittest.TestCase):
    """The table's rows on a folder that holds the same names: the host name is the long name."""

    def check(self, files, host, args, lines, stamped):
        """Runs the row on a fresh folder of FILES (and DIRS); the lines, in any order, and then
        the host's modification times: only the stamped files changed, to the stamp."""
        with fatimage.TempDir() as tmp:
            for d in DIRS:
                (tmp / d).mkdir()
            old = OLD.replace(tzinfo=datetime.timezone.utc).timestamp()
            for f in files:
                (tmp / f).write_bytes(b"x")
                os.utime(tmp / f, (old, old))
            before = {str(p.relative_to(tmp)): p.stat().st_mtime for p in tmp.rglob("*")}
            code, out = run(["--drive", "C:=%s" % tmp] + host, STAMP_ARGS + args)
            if any(l.startswith("Verzeichnis") for l in lines):
                return    # a folder's directories are not stamped by sector: checked elsewhere
            self.assertEqual(sorted(out), sorted(lines))    # a folder lists in its own order
            self.assertEqual(code, 0 if not any(l.startswith("kronset:") for l in lines) else 1)
            new = NEW.replace(tzinfo=datetime.timezone.utc).timestamp()
            changed = sorted(p for p, t in before.items() if (tmp / p).stat().st_mtime != t)
            self.assertEqual(changed, sorted(stamped))
            for p in changed:
                self.assertEqual((tmp / p).stat().st_mtime, new)

    def test_table(self):
        for name, args, lines, stamped in CASES + [("recursive",) + RECURSIVE[1:]]:
            host = ["--recursive"] if name == "recursive" else []
            with self.subTest(name):
                self.check(FILES, host, args, lines, stamped)

    def test_code_page_437_short_names(self):
        for name, host, args, lines, stamped in CP437_CASES:
            with self.subTest(name):
                self.check(CP437_FILES, host, args, lines, stamped)

    def test_code_page_437_bytes(self):
        # --cp437: the DOS program's bytes, 8Eh for the umlaut.
        with fatimage.TempDir() as tmp:
            for f in CP437_FILES:
                (tmp / f).write_bytes(b"x")
            out = fatimage.run_kronset(["--drive", "C:=%s" % tmp], STAMP_ARGS + ["ärger.txt", "ÄRGER.TXT"])
            self.assertEqual(out.stdout, b"Datei \x8eRGER~1.TXT okay.\r\nDatei \x8eRGER.TXT okay.\r\n")


if __name__ == "__main__":
    unittest.main()
