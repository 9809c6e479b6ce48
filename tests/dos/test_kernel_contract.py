"""The DOS service contract (tests/contract/probe_contract.py) on the DOS backend: DOSPROBE.COM on a
real kernel in QEMU (KRONSET_DOS_KERNEL), the same commands and the same checks as for the Linux
backend."""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "contract"))
import dosprobe  # noqa: E402
import realdos  # noqa: E402
import probe_contract  # noqa: E402

setUpModule, tearDownModule = realdos.setUpModule, realdos.tearDownModule


def run(args, image):
    out, code = realdos.DOS.run(dosprobe.PROBE, args, [image])
    return dosprobe.lines(out), code


class Contract(unittest.TestCase):
    def test_every_fat_type(self):
        for kind, letter in (("fat12", "B"), ("fat16", "C"), ("fat32", "C")):
            with self.subTest(kind=kind):
                vol = realdos.DOS.image(kind, "contract-" + kind + ".img")
                probe_contract.fill(vol)
                probe_contract.check_volume(self, run, vol, letter)
                probe_contract.check_missing_entries(self, run, vol, letter)


if __name__ == "__main__":
    realdos.main()
