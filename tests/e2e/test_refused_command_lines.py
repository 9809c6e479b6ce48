"""A command line that the run would refuse is refused before anything is written (Linux): the
image keeps every byte and its modification time, the exit code is 255, the message the same as the
bad option gives on its own. What only the work can tell (a /f source that is missing) is still
found where the run reaches it."""
import datetime
import os
import unittest

import fatimage

OLD = datetime.datetime(1999, 2, 3, 4, 5, 6)


class RefusedCommandLines(unittest.TestCase):
    def setUp(self):
        self._tmp = fatimage.TempDir()
        self.volume = fatimage.make_volume(self._tmp.__enter__() / "v.img", 12)
        self.volume.mkdir("SUB")
        self.volume.put("A.TXT", b"a", stamp=OLD)

    def tearDown(self):
        self._tmp.__exit__(None, None, None)

    def run_on_image(self, args):
        return fatimage.run_kronset(["--image", str(self.volume.path)], args)

    def test_refused_before_any_target(self):
        many = ["A.TXT"] * 6000  # more than one part of the command tail (32 KB)
        for args, alone in ((["/g1.1.2001", "A.TXT", "/x"], ["/x"]),
                            (["A.TXT", "/t9999"], ["/t9999"]),
                            (["A.TXT", "SUB", "/g1.13.2001"], ["/g1.13.2001"]),
                            (["A.TXT", "/", "SUB", "/g1.1.2001", "/j24-13-01"], ["/j24-13-01"]),
                            # /f before the targets is read first: with its source's century
                            # /j07 is 1907, out of range.
                            (["/f", "A.TXT", "SUB", "/j07-01-01"], ["/g1.1.1999", "/j07-01-01"]),
                            (["/g1.1.2001", "A.TXT", "/i", "/v"], ["/v"]),
                            (many + ["/x"], ["/x"])):
            with self.subTest(args=args[:5]):
                os.utime(self.volume.path, (1000000000, 1000000000))
                before = self.volume.path.read_bytes()
                run = self.run_on_image(args)
                refused = self.run_on_image(alone)
                self.assertEqual((run.code, run.stdout), (255, refused.stdout))
                self.assertTrue(run.stdout)
                self.assertEqual(self.volume.path.read_bytes(), before)
                self.assertEqual(os.stat(self.volume.path).st_mtime, 1000000000)

    def test_list_and_check_refuse_alike(self):
        # They take the command line as the run does: where the run refuses it, so do they,
        # before a row or a line of changes.
        for mode in (["--list"], ["--list", "--json", "--recursive"], ["--check"]):
            for args, alone in ((["/x", "A.TXT"], ["/x"]),
                                (["A.TXT", "/t9999"], ["/t9999"]),
                                (["SUB", "/", "A.TXT", "/g1.13.2001"], ["/g1.13.2001"]),
                                (["/f", "A.TXT", "SUB", "/j07-01-01"], ["/g1.1.1999", "/j07-01-01"])):
                with self.subTest(mode=mode, args=args):
                    run = fatimage.run_kronset(["--image", str(self.volume.path)] + mode, args)
                    refused = self.run_on_image(alone)
                    self.assertEqual((run.code, run.stdout), (255, refused.stdout))
                    self.assertTrue(run.stdout)

    def test_what_only_the_work_tells_stays_in_place(self):
        # A missing /f source is reported where the run reaches it, after the targets before it.
        sub = {e.short_name: e.stamp for e in self.volume.entries()}["SUB"]
        run = self.run_on_image(["/g1.1.2001", "A.TXT", "/f", "NOPE.TXT", "SUB"])
        self.assertEqual(run.code, 255)
        self.assertEqual(run.lines, ["Datei A.TXT okay.", "Fehler 2: Konnte Datei NOPE.TXT nicht finden!?"])
        stamps = {e.short_name: e.stamp for e in self.volume.entries()}
        self.assertEqual(fatimage.unpack(stamps["A.TXT"])[:3], (2001, 1, 1))
        self.assertEqual(stamps["SUB"], sub)


if __name__ == "__main__":
    unittest.main()
