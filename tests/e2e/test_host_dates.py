"""Times as Linux users write them, and host options wherever they stand.

--date WHEN and --reference FILE against GNU touch: touch -d / touch -r sets a host file's time,
whose local date and time (seconds down to even, as the vfat driver stores them) must be the
stamp that kronset writes into an image, read back from the image. Both run in a zone with
summer time, so that forms with a zone and @SECONDS are seen to go through TZ. Forms that are
malformed, name no real date or lie outside what FAT holds end the run with 255, a message on
standard error and an untouched image. Host options after the program's arguments are taken
before any work; after "--" and as a value the program takes whole, an argument is the program's.
"""

import datetime
import os
import subprocess
import unittest

import fatimage

ZONE = "CET-1CEST,M3.5.0,M10.5.0/3"    # a POSIX TZ: no zone files needed

GOOD = ["2024-12-24T10:20:30", "2024-12-24 10:20", "2024-12-24", "2024-07-01T10:20:31",
        "2024-07-01t10:20:30.75", "2024-12-24T10:20:30Z", "2024-07-01T23:30:00-02:00",
        "2024-07-01T01:30+0530", "@946684800", "@946684801.5", "1980-01-01", "2107-12-31T23:59:59",
        "2024-02-29", "2024-1-5"]
# form: the start of the message
BAD = {"2023-02-29": "no such", "2024-13-01": "no such", "2024-12-32": "no such",
       "2024-04-31": "no such", "2024-12-24T24:00": "no such", "2024-12-24T10:60": "no such",
       "1979-12-31T23:59:59": "FAT holds", "2108-01-01": "FAT holds", "@0": "FAT holds",
       "@-1": "FAT holds", "@99999999999999999999": "FAT holds", "1980-01-01T00:30:00+02:00": "FAT holds",
       "24.12.2024": "wants", "2024-12-24T10": "wants", "": "wants", "2024-12-24T10:20+25:00": "wants",
       "yesterday": "wants", "2024-12-24T10:20:30 ": "wants", "@": "wants", "@1.": "wants",
       "24-12-24": "wants"}


def run(args, env=None):
    p = subprocess.run([fatimage.KRONSET, "--cp437", *args], capture_output=True, timeout=60,
                       env=dict(os.environ, TZ=ZONE, **(env or {})))
    return p.returncode, p.stdout.decode("cp437"), p.stderr.decode()


def touched_stamp(host_file):
    """The packed local stamp of a host file's modification time, in ZONE."""
    env = dict(os.environ, TZ=ZONE)
    out = subprocess.run(["date", "-r", str(host_file), "+%Y %m %d %H %M %S"], env=env,
                         capture_output=True, check=True).stdout.split()
    return fatimage.pack(datetime.datetime(*map(int, out)))


class Dates(unittest.TestCase):
    def setUp(self):
        self._tmp = fatimage.TempDir()
        self.tmp = self._tmp.__enter__()
        self.vol = fatimage.make_volume(self.tmp / "d.img", 16)
        self.vol.put("A.TXT", b"a", stamp=datetime.datetime(2001, 1, 1))
        self.host = self.tmp / "host"
        self.host.write_bytes(b"h")

    def tearDown(self):
        self._tmp.__exit__(None, None, None)

    def test_date_forms_as_touch_reads_them(self):
        for form in GOOD:
            with self.subTest(form=form):
                subprocess.run(["touch", "-d", form, str(self.host)], check=True,
                               env=dict(os.environ, TZ=ZONE))
                code, out, err = run(["--image", str(self.vol.path), "--date", form, "A.TXT"])
                self.assertEqual((code, out, err), (0, "Datei A.TXT okay.\r\n", ""))
                self.assertEqual(self.vol.entry("A.TXT").stamp, touched_stamp(self.host))

    def test_bad_dates_end_the_run_before_any_work(self):
        before = self.vol.snapshot()
        for form, message in BAD.items():
            with self.subTest(form=form):
                code, out, err = run(["--image", str(self.vol.path), "A.TXT", "--date=" + form])
                self.assertEqual((code, out), (255, ""))
                self.assertTrue(err.startswith("kronset: --date") and message in err, err)
        self.assertEqual(self.vol.snapshot(), before)

    def test_program_switches_change_it_further(self):
        code, out, _ = run(["--date", "2024-12-24T10:20:30", "/i", "/v12.00", "/i", "/g1.1.", "/i"])
        self.assertEqual(out, "Datum=24.12.2024, Uhrzeit=10:20:30\r\n"
                              "Datum=24.12.2024, Uhrzeit=12:00:30\r\n"
                              "Datum=1.1.2024, Uhrzeit=12:00:30\r\n")
        # --date holds over SOURCE_DATE_EPOCH; a malformed epoch is then never read.
        code, out, _ = run(["--date", "2024-12-24", "/i"], env={"SOURCE_DATE_EPOCH": "x"})
        self.assertEqual((code, out), (0, "Datum=24.12.2024, Uhrzeit=00:00:00\r\n"))

    def test_reference_as_touch_r(self):
        other = self.tmp / "other"
        other.write_bytes(b"o")
        for when_ns in (1719822031 * 10**9 + 987654321,     # 2024-07-01 10:20:31.98 CEST
                        1735032030 * 10**9):                # 2024-12-24 10:20:30 CET
            with self.subTest(when_ns=when_ns):
                os.utime(self.host, ns=(when_ns, when_ns))
                subprocess.run(["touch", "-r", str(self.host), str(other)], check=True)
                code, out, err = run(["--image", str(self.vol.path), "A.TXT", "--reference", str(self.host)])
                self.assertEqual((code, err), (0, ""))
                self.assertEqual(self.vol.entry("A.TXT").stamp, touched_stamp(other))
        # Beyond what FAT holds: the nearest end, as the vfat driver stores it.
        for seconds, shown in ((0, "Datum=1.1.1980, Uhrzeit=00:00:00"),
                               (7258118400, "Datum=31.12.2107, Uhrzeit=23:59:58")):
            os.utime(self.host, (seconds, seconds))
            self.assertEqual(run(["--reference=" + str(self.host), "/i"])[:2], (0, shown + "\r\n"))
        code, out, err = run(["--reference", str(self.tmp / "missing"), "--image", str(self.vol.path), "A.TXT"])
        self.assertEqual((code, out), (255, ""))
        self.assertIn("kronset: --reference: ", err)
        code, _, err = run(["--reference", str(self.host), "--date", "2024-12-24", "/i"])
        self.assertEqual(code, 255)
        self.assertIn("exclude each other", err)


class OptionsAnywhere(unittest.TestCase):
    def test_host_options_after_the_program_arguments(self):
        with fatimage.TempDir() as tmp:
            vol = fatimage.make_volume(tmp / "o.img", 16)
            vol.mkdir("SUB")
            vol.put("SUB/A.TXT", b"a", stamp=datetime.datetime(2001, 1, 1))
            img = str(vol.path)
            stamp = fatimage.pack(datetime.datetime(2000, 1, 1, 12))
            # Taken before any work: the recursion, the drive, the time.
            code, out, err = run(["/v12.00.00", "A.TXT", "--recursive", "--image", img, "--date=2000-01-01"])
            self.assertEqual((code, out, err), (0, "Datei SUB\\A.TXT okay.\r\n", ""))
            self.assertEqual(vol.entry("SUB/A.TXT").stamp, stamp)
            # A malformed one ends the run before the targets to its left are stamped.
            before = vol.snapshot()
            code, out, err = run(["--image", img, "/g2.2.2002", "SUB", "--frobnicate"])
            self.assertEqual((code, out), (255, ""))
            self.assertIn("unknown host option: --frobnicate", err)
            self.assertEqual(vol.snapshot(), before)
            # The program's own: after "--", the target after a lone "-", a value written alone.
            for args, lines in (
                    (["--image", img, "--", "SUB", "--recursive"], ["Parameterfehler"]),
                    (["--image", img, "-", "--X.TXT"], ["Fehler 2: Konnte Datei --X.TXT nicht finden!?"]),
                    (["--image", img, "/v", "--12", "/i"], ["Parameterfehler"])):
                with self.subTest(args=args):
                    code, out, err = run(args)
                    self.assertEqual((out.split("\r\n")[:-1], err), (lines, ""))


if __name__ == "__main__":
    unittest.main()
