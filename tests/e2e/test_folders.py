"""kronset on host folders through the real binary: files stamped by handle and read back with
os.stat, long names through their aliases, directories by their own stamp, the folder as the end
of every path, and the same lines as on a FAT image wherever the kind of drive
does not matter."""

import datetime
import os
import pathlib
import subprocess
import tempfile
import unittest
import zoneinfo

import fatimage

KRONSET = os.environ.get("KRONSET", "build/kronset")
TZ = "Europe/Berlin"
LOCAL = zoneinfo.ZoneInfo(TZ)
OLD = datetime.datetime(2001, 2, 3, 4, 5, 6, tzinfo=LOCAL)
NOBODY = 65534
GEOMETRY = "Fehler bei Bestimmung der Parameter f\u00fcr Laufwerk %s: !"


def run(args, cwd, host=(), user=None, tz=TZ):
    """Runs kronset in `cwd`: (exit code, output lines in code page 437)."""
    command = [KRONSET, "--cp437", *host, *args]
    if user is not None:
        command = ["setpriv", "--reuid=%d" % user, "--regid=%d" % user, "--clear-groups"] + command
    p = subprocess.run(command, cwd=cwd, capture_output=True, timeout=60, env=dict(os.environ, TZ=tz))
    text = p.stdout.decode("cp437")
    assert text == "" or text.endswith("\r\n"), text
    return p.returncode, text.split("\r\n")[:-1]


def put(path, data=b"", when=OLD):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
    os.utime(path, (when.timestamp(), when.timestamp()))


def mtime(path):
    return datetime.datetime.fromtimestamp(os.stat(path, follow_symlinks=False).st_mtime, LOCAL)


class FolderTest(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="kronset-")
        os.chmod(self._tmp.name, 0o755)
        self.base = pathlib.Path(self._tmp.name)
        self.root = self.base / "root"
        self.root.mkdir()

    def tearDown(self):
        self._tmp.cleanup()


class Stamping(FolderTest):
    def test_every_text_file_of_a_plain_folder(self):
        for name in ["a.txt", "B.TXT", "Long Name.txt", "notes.md"]:
            put(self.root / name, b"x")
        atimes = {p.name: os.stat(p).st_atime_ns for p in self.root.iterdir()}
        code, lines = run(["/g1.1.2000", "/v12.00.00", "*.TXT"], cwd=self.root)
        self.assertEqual((code, lines), (0, ["Datei B.TXT okay.", "Datei LONGNA~1.TXT okay.", "Datei A.TXT okay."]))
        for name in ["a.txt", "B.TXT", "Long Name.txt"]:
            self.assertEqual(mtime(self.root / name), datetime.datetime(2000, 1, 1, 12, 0, 0, tzinfo=LOCAL))
        self.assertEqual(mtime(self.root / "notes.md"), OLD)
        self.assertEqual({p.name: os.stat(p).st_atime_ns for p in self.root.iterdir()}, atimes)

    def test_local_time_in_summer_and_winter(self):
        put(self.root / "a.txt")
        for day, utc_hour in [("1.7.2024", 10), ("1.1.2024", 11)]:
            with self.subTest(day=day):
                self.assertEqual(run(["/g" + day, "/v12.00.00", "A.TXT"], cwd=self.root)[1], ["Datei A.TXT okay."])
                self.assertEqual(mtime(self.root / "a.txt").astimezone(datetime.timezone.utc).hour, utc_hour)

    def test_long_names_through_their_aliases(self):
        for name in ["Long Name.txt", "long name 2.txt", "x.y.z", "README.TXT", "readme.txt"]:
            put(self.root / name)
        # A host name typed exactly names that file, before any that differs only in case.
        cases = [("longna~1.txt", "Long Name.txt", "LONGNA~1.TXT"), ("LONGNA~2.TXT", "long name 2.txt", "LONGNA~2.TXT"),
                 ("XY~1.Z", "x.y.z", "XY~1.Z"), ("README.TXT", "README.TXT", "README.TXT"),
                 ("readme.txt", "readme.txt", "README~1.TXT"), ("README~1.TXT", "readme.txt", "README~1.TXT")]
        for alias, host_name, shown in cases:
            with self.subTest(alias=alias):
                code, lines = run(["/g1.1.2000", "/v12.00.00", alias], cwd=self.root)
                self.assertEqual((code, lines), (0, ["Datei %s okay." % shown]))
                self.assertEqual(mtime(self.root / host_name).year, 2000)
                os.utime(self.root / host_name, (OLD.timestamp(), OLD.timestamp()))

    def test_read_only_file(self):
        put(self.root / "ro.txt")
        os.chmod(self.root / "ro.txt", 0o444)
        self.assertEqual(run(["/g1.1.2000", "/v12.00.00", "RO.TXT", "/f", "RO.TXT", "/i"], cwd=self.root),
                         (0, ["Datei RO.TXT okay.", "Datum=1.1.2000, Uhrzeit=12:00:00"]))
        self.assertEqual(os.stat(self.root / "ro.txt").st_mode & 0o777, 0o444)

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run as another user")
    def test_someone_elses_files(self):
        # The first failure of an argument finds no sector access either (50); the next one
        # shows the host's refusal as DOS's "access denied".
        for name in ["a.txt", "b.txt"]:
            put(self.root / name)
        code, lines = run(["/g1.1.2000", "*.TXT"], cwd=self.root, user=NOBODY)
        self.assertEqual((code, lines), (1, [GEOMETRY % "C", "Fehler 50 bei Datei A.TXT!", "Fehler 5 bei Datei B.TXT!"]))
        self.assertEqual([mtime(self.root / n) for n in ["a.txt", "b.txt"]], [OLD, OLD])

    def test_stamps_read_from_the_folder_are_clamped(self):
        put(self.root / "old.txt", when=datetime.datetime(1970, 1, 2, tzinfo=LOCAL))
        put(self.root / "future.txt", when=datetime.datetime(2200, 1, 1, tzinfo=LOCAL))
        put(self.root / "now.txt", when=datetime.datetime(2024, 7, 1, 9, 5, 7, tzinfo=LOCAL))
        for name, shown in [("OLD.TXT", "Datum=1.1.1980, Uhrzeit=00:00:00"),
                            ("FUTURE.TXT", "Datum=31.12.2107, Uhrzeit=23:59:58"),
                            ("NOW.TXT", "Datum=1.7.2024, Uhrzeit=09:05:06")]:
            with self.subTest(name=name):
                self.assertEqual(run(["/f", name, "/i"], cwd=self.root), (0, [shown]))


class Directories(FolderTest):
    """A directory on a folder has one stamp, its mtime, which its "." and its subfolders' ".."
    show: every mode means that one, and nothing outside the folder is reached."""

    DIRS = ["", "SUB", "SUB/DEEP", "OTHER"]
    NEW = datetime.datetime(2000, 1, 1, 12, 0, 0, tzinfo=LOCAL)

    def setUp(self):
        super().setUp()
        put(self.root / "SUB" / "DEEP" / "f.txt")
        put(self.root / "OTHER" / "f.txt")
        os.mkdir(self.base / "outside")
        os.symlink("../outside", self.root / "OUTDIR")
        os.symlink("SUB/DEEP", self.root / "INDEEP")

    def reset(self):
        for d in self.DIRS + ["../outside"]:
            os.utime(self.root / d, (OLD.timestamp(), OLD.timestamp()))

    def stamped(self):
        return [d for d in self.DIRS if mtime(self.root / d) != OLD]

    def test_table(self):
        okay = "Verzeichnis %s okay."
        cases = [  # host options, arguments, exit code, lines, the directories that get the stamp
            ([], ["SUB"], 0, [okay % "SUB"], ["SUB"]),
            ([], ["/u", "sub\deep"], 0, [okay % "DEEP"], ["SUB/DEEP"]),
            ([], ["O*"], 0, [okay % "OTHER"], ["OTHER"]),
            (["--drive", "E:=."], ["E:SUB"], 0, [okay % "SUB"], ["SUB"]),
            # The link inside leads to DEEP, which gets the stamp; the one outside is not there.
            ([], ["INDEEP", "OUTDIR", "OUTDIR\*.*"], 1,
             [okay % "INDEEP", "Fehler 2: Konnte Datei OUTDIR nicht finden!?",
              "Fehler 3: Konnte Datei OUTDIR\\*.* nicht finden!?"], ["SUB/DEEP"]),
            # A wildcard's "." is the directory searched; its ".." is the parent, which the
            # pattern did not name: passed over.
            ([], ["SUB\\DEEP\\*.*"], 0, [okay % ".", "Datei F.TXT okay."], ["SUB/DEEP"]),
            ([], ["/u", "SUB\\*"], 0, [okay % ".", okay % "DEEP"], ["SUB", "SUB/DEEP"]),
            # Typed, "." and ".." name the directory and its parent; the folder itself is the
            # drive's root, which has no stamp.
            (["--cd", "C:\\SUB\\DEEP"], [".", "/u", ".."], 0, [okay % ".", okay % ".."], ["SUB", "SUB/DEEP"]),
            (["--cd", "C:\\SUB"], [".."], 1, ["Fehler 2 bei Verzeichnis ..!"], []),
            (["--recursive"], ["*"], 0,
             [okay % "INDEEP", okay % "OTHER", okay % "SUB", "Datei INDEEP\\F.TXT okay.",
              "Datei OTHER\\F.TXT okay.", okay % "SUB\\DEEP", "Datei SUB\\DEEP\\F.TXT okay."],
             ["SUB", "SUB/DEEP", "OTHER"]),
        ]
        for host, args, code, lines, stamped in cases:
            with self.subTest(args=args, host=host):
                self.reset()
                self.assertEqual(run(["/g1.1.2000", "/v12.00.00", *args], cwd=self.root, host=host),
                                 (code, lines))
                self.assertEqual(self.stamped(), stamped)
                for d in stamped:
                    self.assertEqual(mtime(self.root / d), self.NEW)
                self.assertEqual(mtime(self.base / "outside"), OLD)

    def test_access_time_and_clamp(self):
        # --all-stamps sets the access time too; --clamp judges each time on its own, and a time
        # it keeps still gives the okay line.
        sub = self.root / "SUB"
        y2005 = datetime.datetime(2005, 1, 1, 12, 0, 0, tzinfo=LOCAL)
        y2010 = datetime.datetime(2010, 1, 1, tzinfo=LOCAL)
        cases = [  # host options, (mtime, atime) before, the stamp's year, (mtime, atime) after
            ([], (OLD, OLD), 2000, (self.NEW, OLD)),
            (["--all-stamps"], (OLD, OLD), 2000, (self.NEW, self.NEW)),
            (["--clamp"], (OLD, OLD), 2005, (OLD, OLD)),
            (["--clamp"], (y2010, OLD), 2005, (y2005, OLD)),
            (["--clamp", "--all-stamps"], (OLD, y2010), 2005, (OLD, y2005)),
        ]
        for host, (m, a), year, want in cases:
            with self.subTest(host=host, year=year):
                os.utime(sub, (a.timestamp(), m.timestamp()))
                self.assertEqual(run(["/g1.1.%d" % year, "/v12.00.00", "SUB"], cwd=self.root, host=host),
                                 (0, ["Verzeichnis SUB okay."]))
                st = os.stat(sub)
                self.assertEqual((st.st_mtime, st.st_atime), (want[0].timestamp(), want[1].timestamp()))

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run as another user")
    def test_a_stamp_the_host_refuses(self):
        # Someone else's directory: the host's refusal as DOS's "access denied", nothing written.
        self.reset()
        self.assertEqual(run(["/g1.1.2000", "SUB", "OTHER"], cwd=self.root, user=NOBODY),
                         (1, ["Fehler 5 bei Verzeichnis SUB!", "Fehler 5 bei Verzeichnis OTHER!"]))
        self.assertEqual(self.stamped(), [])


class Confinement(FolderTest):
    """Nothing outside the mapped folder is ever reached."""

    def setUp(self):
        super().setUp()
        put(self.base / "outside.txt")
        put(self.root / "a.txt")
        put(self.root / "SUB" / "b.txt")
        os.symlink("../outside.txt", self.root / "out.txt")
        os.symlink(str(self.base / "outside.txt"), self.root / "abs.txt")
        os.symlink("..", self.root / "updir")
        os.symlink("a.txt", self.root / "in.txt")
        os.symlink("SUB", self.root / "insub")

    def test_dot_dot_at_the_root(self):
        for host in ([], ["--drive", "C:=%s" % self.root]):
            cwd = self.root if not host else self.base
            for target, code in [("..\\OUTSIDE.TXT", 3), ("..\\ROOT\\A.TXT", 3), ("SUB\\..\\..\\OUTSIDE.TXT", 3),
                                 ("\\..\\OUTSIDE.TXT", 3), ("..", 2)]:
                with self.subTest(target=target, host=host):
                    self.assertEqual(run([target], cwd=cwd, host=host),
                                     (1, ["Fehler %d: Konnte Datei %s nicht finden!?" % (code, target)]))
        # Below the root, ".." leads up as far as the root.
        self.assertEqual(run(["/g1.1.2000", "..\\A.TXT"], cwd=self.root, host=["--cd", "C:\\SUB"]),
                         (0, ["Datei A.TXT okay."]))
        self.assertEqual(mtime(self.base / "outside.txt"), OLD)

    def test_links_are_followed_only_inside(self):
        link_time = os.lstat(self.root / "in.txt").st_mtime_ns
        code, lines = run(["/g1.1.2000", "*.TXT", "OUT.TXT", "ABS.TXT", "UPDIR\\OUTSIDE.TXT", "INSUB\\B.TXT"],
                          cwd=self.root)
        self.assertEqual((code, lines), (1, [
            "Datei A.TXT okay.", "Datei IN.TXT okay.",
            "Fehler 2: Konnte Datei OUT.TXT nicht finden!?",
            "Fehler 2: Konnte Datei ABS.TXT nicht finden!?",
            "Fehler 3: Konnte Datei UPDIR\\OUTSIDE.TXT nicht finden!?",
            "Datei B.TXT okay."]))
        self.assertEqual(mtime(self.base / "outside.txt"), OLD)
        self.assertEqual(mtime(self.root / "SUB" / "b.txt").year, 2000)
        # The links themselves keep their own times: a stamp goes to what a link leads to.
        self.assertEqual(os.lstat(self.root / "in.txt").st_mtime_ns, link_time)
        self.assertEqual(mtime(self.root / "a.txt").year, 2000)


class Walks(FolderTest):
    """--recursive on folders: any depth the paths allow, and a folder that cannot be read."""

    def test_twenty_levels_with_a_sibling_on_each(self):
        # D\D\...: each level holds F.TXT, the next level D and a sibling S with G.TXT.
        level = self.root
        files = [level / "top.txt"]
        for _ in range(20):
            files += [level / "D" / "F.TXT", level / "S" / "G.TXT"]
            level = level / "D"
        for f in files:
            put(f, b"x")
        code, lines = run(["/g1.1.2000", "*.TXT"], cwd=self.root, host=["--recursive"])
        self.assertEqual((code, len(lines)), (0, len(files)))
        self.assertEqual(lines[:3], ["Datei TOP.TXT okay.", "Datei D\\F.TXT okay.", "Datei D\\D\\F.TXT okay."])
        self.assertEqual([f for f in files if mtime(f).year != 2000], [])

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run as another user")
    def test_a_folder_that_cannot_be_read(self):
        for name in ["a.txt", "OPEN/b.txt", "LOCKED/c.txt"]:
            put(self.root / name)
        for path in [self.root, self.root / "a.txt", self.root / "OPEN", self.root / "OPEN" / "b.txt"]:
            os.chown(path, NOBODY, NOBODY)
        os.chmod(self.root / "LOCKED", 0o700)
        code, lines = run(["/g1.1.2000", "*.TXT"], cwd=self.root, host=["--recursive"], user=NOBODY)
        self.assertEqual((code, lines), (1, ["Datei A.TXT okay.", "Fehler 5 bei Verzeichnis LOCKED!",
                                             "Datei OPEN\\B.TXT okay."]))
        self.assertEqual([mtime(self.root / n).year for n in ["a.txt", "OPEN/b.txt", "LOCKED/c.txt"]],
                         [2000, 2000, OLD.year])


class SameAsOnAnImage(unittest.TestCase):
    """One table for a FAT16 image and a folder holding the same files and stamps: where only
    files are involved, the lines and exit codes are the same."""

    FILES = {"A.TXT": b"a", "B.TXT": b"b", "Long Name.txt": b"long", "SUB/FILE.TXT": b"text", "SUB/X.DAT": b"x"}
    STAMP = datetime.datetime(2001, 2, 3, 4, 5, 6)

    CASES = [
        (["/g1.1.2000", "/v12.00.00", "*.TXT"], 0,
         ["Datei A.TXT okay.", "Datei B.TXT okay.", "Datei LONGNA~1.TXT okay."]),
        (["longna~1.txt", "b.txt"], 0, ["Datei LONGNA~1.TXT okay.", "Datei B.TXT okay."]),
        (["NOSUCH.TXT", "NO*.TXT", "NOSUCH\\*.*", "S*\\FILE.TXT", "SUB\\\\FILE.TXT", "Q:*.*", "-"], 1,
         ["Fehler 2: Konnte Datei NOSUCH.TXT nicht finden!?", "Fehler 18: Konnte Datei NO*.TXT nicht finden!?",
          "Fehler 3: Konnte Datei NOSUCH\\*.* nicht finden!?", "Fehler 3: Konnte Datei S*\\FILE.TXT nicht finden!?",
          "Fehler 3: Konnte Datei SUB\\\\FILE.TXT nicht finden!?", "Fehler 3: Konnte Datei Q:*.* nicht finden!?",
          "Fehler 2: Konnte Datei  nicht finden!?"]),
        # 80 characters: refused, where its first 79 would name a file.
        (["SUB\\.\\.\\" + "..\\SUB\\" * 9 + "FILE*.TXT"], 1,
         ["Fehler 3: Konnte Datei SUB\\.\\.\\" + "..\\SUB\\" * 9 + "FILE*.TXT nicht finden!?"]),
        (["/f", "SUB\\FILE.TXT", "/i", "/f", "sub\\*.dat"], 0,
         ["Datum=3.2.2001, Uhrzeit=04:05:06", "Datumsquelle=X.DAT"]),
        (["/f", "NOSUCH.TXT", "A.TXT"], 255, ["Fehler 2: Konnte Datei NOSUCH.TXT nicht finden!?"]),
    ]

    def test_table(self):
        with fatimage.TempDir() as tmp:
            os.chmod(tmp, 0o755)
            vol = fatimage.make_volume(tmp / "f16.img", 16)
            vol.mkdir("SUB")
            folder = tmp / "folder"
            for name, data in self.FILES.items():
                vol.put(name, data, stamp=self.STAMP)
                put(folder / name, data, when=self.STAMP.replace(tzinfo=datetime.timezone.utc))
            image_vol = fatimage.copy(vol, tmp / "work.img")
            for args, code, lines in self.CASES:
                with self.subTest(args=args):
                    image = run(args, cwd=tmp, host=["--image", image_vol.spec], tz="UTC")
                    self.assertEqual(image, (code, lines))
                    self.assertEqual(run(args, cwd=folder, tz="UTC"), (code, lines))
            # Directories: SUB's "." and ".." entries on the image; on the folder "." is SUB itself
            # and ".." the folder above it, which the pattern did not name.
            args = ["/g1.1.2000", "sub\\*.*", "SUB\\FILE.TXT"]
            self.assertEqual(run(args, cwd=tmp, host=["--image", image_vol.spec], tz="UTC"),
                             (0, ["Verzeichnis . okay.", "Verzeichnis .. okay.", "Datei FILE.TXT okay.",
                                  "Datei X.DAT okay.", "Datei FILE.TXT okay."]))
            self.assertEqual(run(args, cwd=folder, tz="UTC"),
                             (0, ["Verzeichnis . okay.", "Datei FILE.TXT okay.", "Datei X.DAT okay.",
                                  "Datei FILE.TXT okay."]))
            image_vol.fsck()


if __name__ == "__main__":
    unittest.main()
