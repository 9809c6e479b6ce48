"""The behaviour table through KRONSET.COM under DOSBox 0.74, all rows in one headless session.

C: is a mounted host folder with the table's files, D: the table's FAT16 image (imgmount), E: the
folder with the program, the batch files and the outputs. DOSBox's own DOS fakes the set-time
(5701h), the parameter blocks (32h, 7302h), the lock and INT 25h/26h, and never raises INT 23h:
the rows show what the program prints and returns, not what reaches the disk.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "dos"))
import dos_batch  # noqa: E402
import dosbox  # noqa: E402
import fixture  # noqa: E402
from table import ROWS  # noqa: E402

KRONSET_COM = os.environ.get("KRONSET_COM", "build/KRONSET.COM")
# The Linux binary, when given: rows whose wording is free must come out byte for byte the same.
KRONSET = os.environ.get("KRONSET")


def run_session(rows, directory):
    """Runs ROWS under DOSBox; returns [(output, exit code)] in row order."""
    folder = fixture.make_folder(os.path.join(directory, "c"))
    image = fixture.make_image(os.path.join(directory, "d.img"), os.path.join(directory, "src"))
    work = os.path.join(directory, "e")
    os.makedirs(os.path.join(work, "OUT"))
    shutil.copyfile(KRONSET_COM, os.path.join(work, "KRONSET.COM"))
    for name, data in dos_batch.ladders("E:").items():
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
    with open(os.path.join(work, "ROWS.BAT"), "wb") as f:
        f.write(dos_batch.session("E:\\KRONSET.COM", rows, "E:\\OUT", "E:\\EL.BAT"))
    dosbox.run(directory, {"c": folder, "d": (image, "hdd"), "e": work}, ["c:", "call e:\\ROWS.BAT"])
    return dos_batch.read_results(os.path.join(work, "OUT"), len(rows))


class DosBoxBehaviour(unittest.TestCase):
    def test_rows(self):
        with tempfile.TemporaryDirectory(prefix="kronset-dosbox-") as directory:
            results = run_session(ROWS, directory)
        for row, (output, code) in zip(ROWS, results):
            with self.subTest(row=row.name):
                checked = fixture.check_row(self, row, "dosbox", output, code)
                if checked and KRONSET and row.contains is not None and row.disk is None:
                    linux = subprocess.run([KRONSET, "--cp437", "--", *row.args.split()],
                                           capture_output=True, timeout=30)
                    self.assertEqual((output, code), (linux.stdout, linux.returncode))


if __name__ == "__main__":
    dosbox.main()
