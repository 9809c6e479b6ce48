"""The names table (names_table.py) through the Linux binary: one FAT16 image served as D:, the
rows one after the other, then the image read back."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fatimage  # noqa: E402
import names_table  # noqa: E402


class Names(unittest.TestCase):
    def test_table(self):
        with fatimage.TempDir() as tmp:
            volume = fatimage.make_volume(tmp / "names.img", 16)
            names_table.fill(volume)
            before = volume.snapshot()
            outputs, codes = {}, {}
            for n, cwd, args in names_table.ROWS:
                host = ["--drive", "D:=" + volume.spec] + (["--cd", "D:" + cwd] if cwd else [])
                run = fatimage.run_kronset(host, names_table.options(n) + args)
                outputs[n] = run.stdout.decode("cp437")
                codes[n] = run.code
            names_table.check(self, volume, before, outputs, "linux")
            # A line that reports an entry left ends the run with 1.
            self.assertEqual(codes, {1: 0, 2: 1, 3: 0, 4: 0, 5: 1, 6: 1, 7: 0})


if __name__ == "__main__":
    unittest.main()
