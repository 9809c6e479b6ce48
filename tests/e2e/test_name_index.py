"""Many names typed whole in one directory are found by the directory's index of 8.3 and long
names instead of a scan each: the lines are those of the scan. A table of names (8.3 names, long
names, aliases, twins by case, a long name equal to another entry's 8.3 name, a name cut to its
8.3 template, names that are not there, in another directory) is run once as one command line
(from the second name on, through the index) and once name by name (each a scan, as before the
index); the lines must agree, in order.
"""

import datetime
import unittest

import fatimage

OLD = datetime.datetime(1999, 9, 9, 9, 9, 8)
STAMP_ARGS = ["/g1.1.2000", "/v12.00.00"]

LONG = ["Report final.doc", "report~1.doc", "twin.txt", "Twin.txt", "Ärger.txt", "a much longer name.text",
        "LONGFILENAME.TXT"]
SHORT = ["PLAIN.TXT", "LONGFILE.TXT", "TWIN.TXT"]
TYPED = ["PLAIN.TXT", "plain.txt", "REPORT~1.DOC", "report~1.doc", "Report Final.DOC", "TWIN.TXT", "twin.TXT",
         "TWIN~1.TXT", "TWIN~2.TXT", "ärger.TXT", "A MUCH LONGER NAME.TEXT", "LONGFILENAME.TXT", "longfile.txt",
         "NOTHERE.TXT", "not there at all.txt", "SUB", "SUB\\INNER.TXT", "SUB\\..", "PLAIN.TXT"]


class NameIndex(unittest.TestCase):
    def test_lines_as_the_scan_gives_them(self):
        with fatimage.TempDir() as tmp:
            base = fatimage.make_volume(tmp / "base.img", 32)
            base.mkdir("N", "N/SUB")
            stamp = fatimage.pack(OLD)
            # Filler before and after, so that the names lie in several blocks.
            fatimage.add_empty_files(base, "N", ["F%04d.DAT" % k for k in range(300)], stamp)
            fatimage.add_empty_files(base, "N", SHORT, stamp)
            fatimage.add_long_name_files(base, "N", LONG, stamp)
            fatimage.add_empty_files(base, "N", ["G%04d.DAT" % k for k in range(300)], stamp)
            fatimage.add_empty_files(base, "N/SUB", ["INNER.TXT"], stamp)
            base.fsck()
            host = ["--cd", "C:\\N"]
            together = fatimage.copy(base, tmp / "together.img")
            run = fatimage.run_kronset(["--image", str(together.path)] + host, STAMP_ARGS + TYPED)
            alone = []
            for name in TYPED:
                vol = fatimage.copy(base, tmp / "alone.img")
                one = fatimage.run_kronset(["--image", str(vol.path)] + host, STAMP_ARGS + [name])
                alone += one.lines
            self.assertEqual(run.lines, alone)
            self.assertEqual(run.code, 1)   # the names that are not there
            self.assertIn("Datei REPORT~1.DOC okay.", run.lines)
            together.fsck()


if __name__ == "__main__":
    unittest.main()
