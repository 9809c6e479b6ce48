"""The volume lock between two processes on one image: while one run holds it, another run's
closing write or lock waits, so two runs never interleave a read-modify-write."""

import datetime
import subprocess
import time
import unittest

from hostprobe import PROBE, fatimage, probe

NEW = fatimage.pack(datetime.datetime(2024, 7, 1, 9, 5, 6))
HOLD = 1.5


class Lock(unittest.TestCase):
    def test_second_run_waits_for_the_holder(self):
        with fatimage.TempDir() as tmp:
            vol = fatimage.make_floppy(tmp / "f12.img")
            vol.put("FILE.TXT", b"x")
            for command in [("stamp", "FILE.TXT", NEW & 0xFFFF, NEW >> 16), ("lock", 3, 0)]:
                with self.subTest(command=command[0]):
                    holder = subprocess.Popen([PROBE, "--image", vol.spec, "lock", "3", str(HOLD)],
                                              stdout=subprocess.PIPE)
                    self.assertEqual(holder.stdout.readline().strip(), b'{"locked": true}')
                    start = time.monotonic()
                    result = probe(["--image", vol.spec], *command)
                    waited = time.monotonic() - start
                    holder.communicate()
                    self.assertEqual(result.code, 0)
                    self.assertGreater(waited, HOLD * 0.6)
            self.assertEqual(vol.entry("FILE.TXT").stamp, NEW)


if __name__ == "__main__":
    unittest.main()
