"""The names table (tests/e2e/names_table.py) through KRONSET.COM on a real DOS kernel (QEMU:
MS-DOS 4.00, FreeDOS or Enhanced DR-DOS): every row in one boot, from a batch run by the
kernel's shell, with the table's volume as D:; then the volume read back on Linux."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import realdos  # noqa: E402
import names_table  # noqa: E402

KRONSET_COM = os.environ.get("KRONSET_COM", "build/KRONSET.COM")

setUpModule, tearDownModule = realdos.setUpModule, realdos.tearDownModule


class Names(unittest.TestCase):
    def test_table(self):
        dos = realdos.DOS
        data = dos.image("fat16", "names.img")
        names_table.fill(data)
        before = data.snapshot()
        lines = [b"@echo off"]
        for n, cwd, args in names_table.ROWS:
            if cwd:
                lines += [b"D:", b"CD " + cwd.encode()]
            line = "C:\\KRONSET.COM %s >C:\\O%d.TXT" % (" ".join(names_table.options(n) + args), n)
            lines.append(line.encode("cp437"))
            if cwd:
                lines += [b"CD \\", b"C:"]
        scratch = dos.image("fat16s", "scratch.img")
        dos.run_batch(lines, scratch, files=[KRONSET_COM], images=[data.path])
        outputs = {n: scratch.get("O%d.TXT" % n).decode("cp437") for n, _, _ in names_table.ROWS}
        names_table.check(self, data, before, outputs, dos.kernel)


if __name__ == "__main__":
    realdos.main()
