"""The Linux front end through the real binary: host options, the command tail, output, exit codes."""
import os
import signal
import subprocess
import time
import unittest

KRONSET = os.environ.get("KRONSET", "build/kronset")


def run(*args, env=None):
    p = subprocess.run([KRONSET, *args], capture_output=True, timeout=30, env=env)
    return p.returncode, p.stdout, p.stderr


class FrontEnd(unittest.TestCase):
    def test_time_options_and_display(self):
        code, out, _ = run("--cp437", "/g1.1.2000", "/v12.34.56", "/i")
        self.assertEqual((code, out), (0, b"Datum=1.1.2000, Uhrzeit=12:34:56\r\n"))

    def test_unknown_option_letter(self):
        self.assertEqual(run("/x")[:2], (255, b"Parameterfehler\r\n"))

    def test_output_encodings(self):
        # The usage's fourth line holds u-umlaut: byte 81h raw, U+00FC when shown as UTF-8.
        _, raw, _ = run("--cp437", "/?")
        _, utf8, _ = run("--utf8", "/?")
        self.assertIn(b"f\x81r Datum", raw)
        self.assertIn("für Datum".encode(), utf8)
        self.assertEqual(raw.decode("cp437"), utf8.decode("utf-8"))
        # Not a terminal: code page 437 by default.
        self.assertEqual(run("/?")[1], raw)

    def test_malformed_host_options(self):
        for args in (["--drive", "C=x.img", "/i"], ["--drive"], ["--drive", "1:=x", "/i"],
                     ["--cd", "C", "/i"], ["--image"], ["--frobnicate", "/i"],
                     ["--drive", "C:=a", "--drive", "c:=b", "/i"]):
            with self.subTest(args=args):
                code, out, err = run(*args)
                self.assertEqual((code, out), (255, b""))
                self.assertIn(b"kronset: ", err)

    def test_arguments_become_code_page_437(self):
        # "ä" reaches the program as byte 84h: not an option letter of the table.
        self.assertEqual(run("--cp437", "/ä")[:2], (255, b"Parameterfehler\r\n"))
        code, out, err = run("/g1.1.2000", "€")
        self.assertEqual((code, out), (255, b""))
        self.assertIn(b"code page 437", err)

    def test_host_options_end_at_double_dash(self):
        self.assertEqual(run("--", "--cp437")[:2], (255, b"Parameterfehler\r\n"))

    def test_source_date_epoch(self):
        for value, line in (("946684800", b"Datum=1.1.2000, Uhrzeit=00:00:00\r\n"),
                            ("315532800", b"Datum=1.1.1980, Uhrzeit=00:00:00\r\n"),
                            ("4354819199", b"Datum=31.12.2107, Uhrzeit=23:59:58\r\n")):
            with self.subTest(value=value):
                env = dict(os.environ, SOURCE_DATE_EPOCH=value, TZ="Europe/Berlin")
                self.assertEqual(run("/i", env=env)[:2], (0, line))
        for value in ("", "12x", "-1", "+946684800", "315532799", "4354819200", "1e9",
                      "99999999999999999999999"):
            with self.subTest(value=value):
                code, out, err = run("/i", env=dict(os.environ, SOURCE_DATE_EPOCH=value))
                self.assertEqual((code, out), (255, b""))
                self.assertIn(b"SOURCE_DATE_EPOCH", err)

    def test_break_ends_with_255(self):
        # A run that waits on a FIFO as its only output stays alive until the signal comes.
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(sig=sig):
                r, w = os.pipe()
                p = subprocess.Popen([KRONSET] + ["/i"] * 2000, stdout=w)
                os.close(w)
                time.sleep(0.3)  # the pipe fills (nobody reads) and the run blocks in write
                p.send_signal(sig)
                self.assertEqual(p.wait(timeout=10), 255)
                os.close(r)


if __name__ == "__main__":
    unittest.main()
