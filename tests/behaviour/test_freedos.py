"""The behaviour table through KRONSET.COM on FreeDOS (QEMU), all rows in one boot: the harness
runs FreeCOM with /C on a batch of the rows. C: is a scratch disk with the program, the batches
and the outputs; D: the table's FAT16 image, on which stamps really reach the disk. Rows on the
C: folder are left out (FreeDOS has no host folder). Rows run in table order in one session, so
rows that read a stamp on D: come before rows that change it.

Needs a FreeDOS boot floppy named by KRONSET_FREEDOS_FLOPPY; skipped without one.
"""
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "dos"))
import dos_batch  # noqa: E402
import fixture  # noqa: E402
import freedos  # noqa: E402
from freedos import FreeDos  # noqa: E402
from table import ROWS  # noqa: E402

KRONSET_COM = os.environ.get("KRONSET_COM", "build/KRONSET.COM")


class FreeDosBehaviour(unittest.TestCase):
    def test_rows(self):
        dos = FreeDos()
        try:
            rows = [r for r in ROWS if r.disk != "folder"]
            scratch = dos.image("fat16s", "c.img")
            image = fixture.make_image(os.path.join(dos.dir, "d.img"), os.path.join(dos.dir, "src"))
            files = [KRONSET_COM]
            for name, data in dos_batch.ladders("C:").items():
                files.append(os.path.join(dos.dir, name))
                with open(files[-1], "wb") as f:
                    f.write(data)
            scratch.mkdir("OUT")
            batch = dos_batch.session("C:\\KRONSET.COM", rows, "C:\\OUT", "C:\\EL.BAT")
            dos.run_batch(batch.rstrip(b"\r\n").split(b"\r\n"), scratch, files=files, images=[image])
            out = os.path.join(dos.dir, "out")
            os.makedirs(out)
            subprocess.run(["mcopy", "-n", "-i", scratch.mtools_image, "::OUT/*", out], check=True,
                           capture_output=True)
            results = dos_batch.read_results(out, len(rows))
        finally:
            dos.close()
        for row, (output, code) in zip(rows, results):
            with self.subTest(row=row.name):
                fixture.check_row(self, row, "freedos", output, code)


if __name__ == "__main__":
    freedos.main()
