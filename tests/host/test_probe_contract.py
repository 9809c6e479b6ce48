"""The DOS service contract (tests/contract/probe_contract.py) on the Linux backend: the host probe
speaks the probes' command language against images made by mkfs.fat and filled by mtools."""
import os
import pathlib
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "contract"))
import probe_contract  # noqa: E402
import fatimage  # noqa: E402  (on the path through probe_contract)

PROBE = os.environ.get("KRONSET_HOST_PROBE", "")


def runner(letter):
    def run(args, image):
        p = subprocess.run([PROBE, "--drive", letter + ":=" + str(image)] + args,
                           capture_output=True, timeout=60)
        return p.stdout.decode("cp437").split("\r\n")[:-1], p.returncode
    return run


class Contract(unittest.TestCase):
    def test_every_fat_type(self):
        for fat, letter in ((12, "B"), (16, "C"), (32, "C")):
            with self.subTest(fat=fat), fatimage.TempDir() as tmp:
                vol = fatimage.make_volume(pathlib.Path(tmp) / "v.img", fat)
                probe_contract.fill(vol)
                probe_contract.check_volume(self, runner(letter), vol, letter)
                probe_contract.check_missing_entries(self, runner(letter), vol, letter)


if __name__ == "__main__":
    unittest.main()
