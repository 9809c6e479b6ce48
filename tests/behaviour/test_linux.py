"""The behaviour table through the Linux binary (KRONSET), run with --cp437 in a folder holding the
table's C: files (the unmapped C: is the working folder), with D: mapped to the table's image for
the rows on it; every row gets fresh copies."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fixture  # noqa: E402
from table import ROWS  # noqa: E402

KRONSET = os.environ.get("KRONSET", "build/kronset")


class LinuxBehaviour(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="kronset-behaviour-")
        cls.image = fixture.make_image(os.path.join(cls.dir, "d.img"), os.path.join(cls.dir, "src"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def run_row(self, row, work):
        folder = fixture.make_folder(os.path.join(work, "c"))
        image = os.path.join(work, "d.img")
        shutil.copyfile(self.image, image)
        args = [a.encode("utf-8") for a in row.args.split(" ") if a]
        # Without a mapping C: is the working folder; a row on the image maps D: (and has no C:).
        drives = [b"--drive", b"D:=" + image.encode()] if row.disk == "image" else []
        p = subprocess.run([os.path.abspath(KRONSET).encode(), b"--cp437", *drives, b"--", *args],
                           cwd=folder, capture_output=True, timeout=30, env=dict(os.environ, TZ="UTC"))
        return p.stdout, p.returncode

    def test_rows(self):
        for row in ROWS:
            with self.subTest(row=row.name), tempfile.TemporaryDirectory(dir=self.dir) as work:
                fixture.check_row(self, row, "linux", *self.run_row(row, work))


if __name__ == "__main__":
    unittest.main()
