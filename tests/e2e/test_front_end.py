"""The Linux front end through the real binary: host options, the command tail, output, exit codes."""
import datetime
import os
import pty
import signal
import subprocess
import time
import tty
import unittest

import fatimage

KRONSET = os.environ.get("KRONSET", "build/kronset")


def run(*args, env=None):
    p = subprocess.run([KRONSET, *args], capture_output=True, timeout=30, env=env)
    return p.returncode, p.stdout, p.stderr


class FrontEnd(unittest.TestCase):
    def test_time_options_and_display(self):
        code, out, _ = run("--cp437", "/g1.1.2000", "/v12.34.56", "/i")
        self.assertEqual((code, out), (0, b"Datum=1.1.2000, Uhrzeit=12:34:56\r\n"))

    def test_unknown_option_letter(self):
        self.assertEqual(run("--cp437", "/x")[:2], (255, b"Parameterfehler\r\n"))

    def test_output_encodings(self):
        # --cp437: the DOS bytes. The usage's fourth line holds u-umlaut, byte 81h.
        _, raw, _ = run("--cp437", "/?")
        self.assertIn(b"f\x81r Datum", raw)
        self.assertEqual(raw.count(b"\r\n"), 11)
        # UTF-8 with LF: by default in a pipe, and with --utf8.
        # The Linux usage: the DOS one without its line about network drives, and a pointer to the
        # host options instead.
        dos_lines = raw.decode("cp437").split("\r\n")
        as_utf8 = "\n".join(dos_lines[:10] + ["Linux-Optionen (Abbilder, Laufwerke, Ausgabe) davor: kronset --help", ""]).encode()
        self.assertIn("für Datum".encode(), as_utf8)
        self.assertEqual(run("/?")[1], as_utf8)
        self.assertEqual(run("--utf8", "/?")[1], as_utf8)
        self.assertEqual(run("--utf8", "--cp437", "/?")[1], raw)   # the last one holds
        # The long help's frame and umlauts, line ends LF only.
        _, help_text, _ = run("/h")
        self.assertIn("│ Arbeitsweise:\n└──────────────\n".encode(), help_text)
        self.assertNotIn(b"\r", help_text)
        # On a terminal the same bytes as in a pipe.
        self.assertEqual(self.on_terminal("/?"), as_utf8)
        self.assertEqual(self.on_terminal("--cp437", "/?"), raw)

    @staticmethod
    def on_terminal(*args):
        """The bytes kronset writes to a terminal (a pty in raw mode, so nothing is translated)."""
        master, slave = pty.openpty()
        tty.setraw(slave)
        p = subprocess.Popen([KRONSET, *args], stdout=slave, stderr=subprocess.DEVNULL)
        os.close(slave)
        out = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:     # EIO: the terminal's last writer is gone
                break
            if not chunk:
                break
            out += chunk
        p.wait(timeout=10)
        os.close(master)
        return out

    def test_malformed_host_options(self):
        for args in (["--drive", "C=x.img", "/i"], ["--drive"], ["--drive", "1:=x", "/i"],
                     ["--cd", "C", "/i"], ["--image"], ["--frobnicate", "/i"],
                     ["--drive", "C:=a", "--drive", "c:=b", "/i"]):
            with self.subTest(args=args):
                code, out, err = run(*args)
                self.assertEqual((code, out), (255, b""))
                self.assertIn(b"kronset: ", err)

    def test_image_refuses_a_folder(self):
        # Folders are served with --drive X:=DIR; --image takes images and devices only.
        with fatimage.TempDir() as tmp:
            (tmp / "A.TXT").write_bytes(b"a")
            before = os.stat(tmp / "A.TXT").st_mtime_ns
            code, out, err = run("--image", str(tmp), "/g1.1.2000", "A.TXT")
            self.assertEqual((code, out), (255, b""))
            self.assertIn(b"--drive C:=" + bytes(tmp), err)
            self.assertEqual(os.stat(tmp / "A.TXT").st_mtime_ns, before)

    def test_version(self):
        code, out, _ = run("--version")
        self.assertEqual(code, 0)
        # The version first, alone on its line; the commit (where the build had git) and the licence.
        self.assertRegex(out.decode(), r"^kronset \d+\.\d+\.\d+\n(built from commit [0-9a-f]{40}(, modified)?\n)?"
                                       r"Copyright .*\nLicense: MIT ")

    def test_arguments_become_code_page_437(self):
        # "ä" reaches the program as byte 84h: not an option letter of the table.
        self.assertEqual(run("--cp437", "/ä")[:2], (255, b"Parameterfehler\r\n"))
        # A character beyond code page 437 reaches the search as typed (long names may hold it).
        code, out, err = run("/g1.1.2000", "€")
        self.assertEqual((code, out, err), (1, b"", "kronset: '€': Datei oder Verzeichnis nicht gefunden (DOS-Fehler 2)\n".encode()))

    def test_host_options_end_at_double_dash(self):
        self.assertEqual(run("--cp437", "--", "--cp437")[:2], (255, b"Parameterfehler\r\n"))

    def test_source_date_epoch(self):
        # Inside FAT's years as given; outside them held at the nearer end with a note; empty is unset.
        start, end = b"Datum=1.1.1980, Uhrzeit=00:00:00\r\n", b"Datum=31.12.2107, Uhrzeit=23:59:58\r\n"
        for value, line, noted in (("946684800", b"Datum=1.1.2000, Uhrzeit=00:00:00\r\n", False),
                                   ("315532800", start, False), ("4354819199", end, False),
                                   ("0", start, True), ("315532799", start, True),
                                   ("4354819200", end, True), ("99999999999999999999999", end, True)):
            with self.subTest(value=value):
                env = dict(os.environ, SOURCE_DATE_EPOCH=value, TZ="Europe/Berlin")
                code, out, err = run("--cp437", "/i", env=env)
                self.assertEqual((code, out), (0, line))
                self.assertEqual(b"SOURCE_DATE_EPOCH=" + value.encode() in err, noted, err)
        env = dict(os.environ, SOURCE_DATE_EPOCH="", TZ="UTC")
        code, out, err = run("--cp437", "/i", env=env)
        self.assertEqual((code, err), (0, b""))
        self.assertEqual(out[:-10], time.strftime("Datum=%-d.%-m.%Y, Uhrzeit=", time.gmtime()).encode())
        for value in ("12x", "-1", "+946684800", "1e9", " 946684800"):
            with self.subTest(value=value):
                code, out, err = run("/i", env=dict(os.environ, SOURCE_DATE_EPOCH=value))
                self.assertEqual((code, out), (255, b""))
                self.assertIn(b"SOURCE_DATE_EPOCH", err)

    def test_break_ends_with_255(self):
        # A run that waits on a FIFO as its only output stays alive until the signal comes; the
        # lines it has made are then written whole, as the reader takes them, and the run ends.
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(sig=sig):
                r, w = os.pipe()
                p = subprocess.Popen([KRONSET] + ["/i"] * 2000, stdout=w)
                os.close(w)
                time.sleep(0.3)  # the pipe fills (nobody reads) and the run blocks in write
                p.send_signal(sig)
                with os.fdopen(r, "rb") as reader:
                    out = reader.read()
                self.assertEqual(p.wait(timeout=10), 255)
                self.assertTrue(out == b"" or out.endswith(b"\n"), out[-40:])   # whole lines, if any


OLD = datetime.datetime(1999, 5, 6, 7, 8, 10)
STAMP = fatimage.pack(datetime.datetime(2000, 1, 1, 12))
STAMP_ARGS = ["/g1.1.2000", "/v12.00.00"]


class OnAnImage(unittest.TestCase):
    """Exit codes, arguments holding blanks and a reader that goes away, on a FAT12 image."""

    @classmethod
    def setUpClass(cls):
        cls._tmp = fatimage.TempDir()
        cls.tmp = cls._tmp.__enter__()
        cls.base = fatimage.make_floppy(cls.tmp / "base.img")
        cls.base.mkdir("SUB")
        for name in ["A.TXT", "B.TXT", "SUB/C.TXT"] + ["F%03d.DAT" % k for k in range(150)]:
            cls.base.put(name, b"x", stamp=OLD)

    @classmethod
    def tearDownClass(cls):
        cls._tmp.__exit__(None, None, None)

    def fresh(self):
        vol = fatimage.copy(self.base, self.tmp / "work.img")
        return vol, vol.snapshot()

    def test_exit_codes(self):
        cases = [  # (arguments, exit code, entries stamped)
            (["A.TXT", "SUB"], 0, ["A.TXT", "SUB", "SUB/.", "SUB/.."]),
            # A target without a match or an entry that fails: 1, and the run goes on to the end.
            (["A.TXT", "NOSUCH.TXT", "NODIR\\X", "B.TXT"], 1, ["A.TXT", "B.TXT"]),
            (["SUB\\*.*", "*.XYZ"], 1, ["SUB/.", "SUB/..", "SUB/C.TXT"]),
            # Where the run ends early: 255, also after failed targets; a refused option before
            # any target is touched.
            (["NOSUCH.TXT", "/x", "A.TXT"], 255, []),
            (["A.TXT", "/g32.1", "B.TXT"], 255, []),
            (["/f", "NOSUCH.TXT", "A.TXT"], 255, []),
        ]
        for args, code, stamped in cases:
            with self.subTest(args=args):
                vol, before = self.fresh()
                run = fatimage.run_kronset(["--image", vol.spec], STAMP_ARGS + args)
                self.assertEqual(run.code, code, run)
                self.assertEqual(fatimage.stamp_problems(vol, before, stamped, STAMP), [])

    def test_an_argument_holding_a_blank_stays_whole(self):
        # 8.3 names may hold blanks: "A B.TXT" and the directory "MY DIR", patched into the entries.
        vol, _ = self.fresh()
        vol.write(vol.entry("A.TXT").offset - vol.offset, b"A B     TXT")
        vol.write(vol.entry("SUB").offset - vol.offset, b"MY DIR     ")
        before = vol.snapshot()
        run = fatimage.run_kronset(["--image", vol.spec], STAMP_ARGS + ["A B.TXT", "my dir", "/f", "My Dir\\C.TXT", "/i"])
        self.assertEqual((run.code, run.lines), (0, [
            "Datei A B.TXT okay.", "Verzeichnis MY DIR okay.", "Datum=6.5.1999, Uhrzeit=07:08:10"]))
        self.assertEqual(fatimage.stamp_problems(vol, before, ["A B.TXT", "MY DIR", "MY DIR/.", "MY DIR/.."],
                                                 STAMP), [])
        vol.fsck()

    def test_an_argument_holding_a_blank_on_a_folder(self):
        # On a folder such a name is a long name with an alias: the whole argument is looked up
        # (one line), and the file is reached by its host name and by its alias.
        folder = self.tmp / "folder"
        folder.mkdir()
        (folder / "a b.txt").write_bytes(b"x")
        os.utime(folder / "a b.txt", (0, 946684800))
        p = subprocess.run([KRONSET, "--cp437", "/g1.1.2000", "a b.txt", "AB~1.TXT"], cwd=folder,
                           capture_output=True, timeout=30)
        self.assertEqual((p.returncode, p.stdout.decode("cp437").split("\r\n")), (0, [
            "Datei AB~1.TXT okay.", "Datei AB~1.TXT okay.", ""]))
        self.assertEqual(datetime.datetime.fromtimestamp(os.stat(folder / "a b.txt").st_mtime).year, 2000)

    def test_a_reader_that_goes_away_stops_only_the_output(self):
        # The pipe's reading end is closed before the run: every write fails, every entry is
        # stamped (a directory matched by a wildcard with its "." and "..", listed by its name).
        names = ["A.TXT", "B.TXT"] + ["F%03d.DAT" % k for k in range(150)]
        vol, before = self.fresh()
        r, w = os.pipe()
        os.close(r)
        p = subprocess.run([KRONSET, "--image", vol.spec, "--"] + STAMP_ARGS + ["*.*", "NOSUCH"],
                           stdout=w, stderr=subprocess.PIPE, timeout=60)
        os.close(w)
        # The not-found line is an error: standard error, which is still read, shows it.
        self.assertEqual((p.returncode, p.stderr), (1, b"kronset: 'NOSUCH': Datei oder Verzeichnis nicht gefunden (DOS-Fehler 2)\n"))
        self.assertEqual(fatimage.stamp_problems(vol, before, names + ["SUB", "SUB/.", "SUB/.."], STAMP), [])
        # kronset ... | head -1: the first line reaches head, the run ends with its own status.
        vol, before = self.fresh()
        shell = subprocess.run(["bash", "-c", 'set -o pipefail; "$0" --image "$1" /g1.1.2000 /v12.00.00 "*.*" | head -1',
                                KRONSET, vol.spec], capture_output=True, timeout=60)
        self.assertEqual((shell.returncode, shell.stdout), (0, b"Verzeichnis SUB okay.\n"))
        self.assertEqual(fatimage.stamp_problems(vol, before, names + ["SUB", "SUB/.", "SUB/.."], STAMP), [])


if __name__ == "__main__":
    unittest.main()
