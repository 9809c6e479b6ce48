"""The behaviour table through KRONSET.COM on a real DOS kernel (QEMU: MS-DOS 4.00, FreeDOS or
Enhanced DR-DOS, as KRONSET_DOS_KERNEL names it), all rows in one boot: the harness runs the
kernel's shell with /C on a batch of the rows. C: is a scratch disk with the program, the batches
and the outputs; D: the table's FAT16 image, on which stamps really reach the disk. Rows on the
C: folder are left out (no host folder in DOS). Rows run in table order in one session, so
rows that read a stamp on D: come before rows that change it.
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
import realdos  # noqa: E402
from table import ROWS  # noqa: E402

KRONSET_COM = os.environ.get("KRONSET_COM", "build/KRONSET.COM")


class KernelBehaviour(unittest.TestCase):
    def test_rows(self):
        dos = realdos.Dos()
        try:
            rows = [r for r in ROWS if r.disk != "folder"]
            scratch = dos.image("fat16s", "c.img")
            image = fixture.make_image(os.path.join(dos.dir, "d.img"), os.path.join(dos.dir, "src"),
                                       msdos4=dos.kernel == "msdos4")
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
                fixture.check_row(self, row, dos.kernel, output, code)


if __name__ == "__main__":
    realdos.main()
