"""Ctrl-C and Ctrl-Break in the middle of a long run of KRONSET.COM on a real DOS kernel (QEMU:
MS-DOS 4.00, FreeDOS or Enhanced DR-DOS), with BREAK OFF (the kernels' default) and standard
output and error redirected to a file, where DOS looks at the keyboard only when a program asks
it to (the run asks between entries).

The key is pressed once the data image shows the run's first stamp, so it comes neither before
the run nor after its end, however loaded the machine is: 600 files in one directory take the
kernels seconds (MS-DOS 4.00) to half a minute (FreeDOS).

Afterwards: the run ended as a break ends (exit code 255) before its end, its output holds whole
lines only (the kernel's own "^C" on a line of its own), every "okay" line's entry carries the
stamp on the disk, at most one entry more (stamped, its line not yet made when the break was
heard) does, nothing else changed, and fsck.fat -n is clean.
"""
import datetime
import os
import re
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import realdos  # noqa: E402
import fatimage  # noqa: E402

KRONSET_COM = os.environ.get("KRONSET_COM", "build/KRONSET.COM")

setUpModule, tearDownModule = realdos.setUpModule, realdos.tearDownModule

OLD = fatimage.pack(datetime.datetime(1999, 9, 9, 9, 9, 8))
NEW = fatimage.pack(datetime.datetime(2001, 1, 1, 1, 1, 2))
NAMES = ["F%03d.TXT" % i for i in range(600)]
OKAY = re.compile(r"(Datei|Verzeichnis) (F\d{3}\.TXT|\.|\.\.) okay\.")


def open_gate_when_stamped(volume, gate, done):
    """Makes the file GATE once an entry of M on VOLUME carries the new stamp (the image is read
    while QEMU writes it: a torn read is tried again)."""
    while not done.is_set():
        try:
            if any(e.stamp == NEW for e in volume.entries("M")):
                open(gate, "w").close()
                return
        except Exception:  # noqa: BLE001 - a directory read in the middle of a write
            pass
        time.sleep(0.05)


class Break(unittest.TestCase):
    def run_with_key(self, key):
        dos = realdos.DOS
        volume = dos.image("fat16", "break-%s.img" % key)
        volume.mkdir("M")
        fatimage.add_empty_files(volume, "M", NAMES, OLD)
        before = volume.snapshot()
        gate = os.path.join(dos.dir, "gate-" + key)
        done = threading.Event()
        watcher = threading.Thread(target=open_gate_when_stamped, args=(volume, gate, done))
        watcher.start()
        try:
            output, code = dos.run(KRONSET_COM, ["/g1.1.2001", "/v1.1.2", "C:\\M\\*.*"], images=[volume.path],
                                   options=["--key", "0", key, "--key-gate", gate], timeout=300)
        finally:
            done.set()
            watcher.join()
        return volume, before, output, code

    def check(self, volume, before, output, code):
        text = output.decode("cp437")
        self.assertEqual(code, 255, text)
        self.assertTrue(text.endswith("\r\n"), text[-80:])
        lines = text.split("\r\n")[:-1]
        echo = [line for line in lines if line == "^C"]
        okay = [line for line in lines if line != "^C"]
        # MS-DOS and Enhanced DR-DOS echo "^C" into the output themselves; never inside a line.
        self.assertLessEqual(len(echo), 0 if realdos.DOS.kernel == "freedos" else 1, lines)
        bad = [line for line in okay if not OKAY.fullmatch(line)]
        self.assertEqual(bad, [], lines)
        self.assertTrue(okay, "no line before the break")
        self.assertLess(len(okay), len(NAMES) + 2, "the break was not heard")

        entries = {e.short_name: e for e in volume.entries("M")}
        reported = [line.split(" ")[1] for line in okay]
        self.assertEqual(len(set(reported)), len(reported), lines)
        for name in reported:
            self.assertEqual(entries[name].stamp, NEW, name)
        stamped = {name for name, e in entries.items() if e.stamp == NEW}
        self.assertTrue(stamped >= set(reported))
        self.assertLessEqual(len(stamped - set(reported)), 1, sorted(stamped - set(reported)))
        self.assertEqual([n for n, e in entries.items() if e.stamp not in (OLD, NEW)
                          and n not in (".", "..")], [])
        changed = fatimage.changed_ranges(before, volume.snapshot())
        self.assertEqual(fatimage.stray_ranges(changed, list(entries.values())), [])
        volume.fsck()

    def test_break_off_output_in_a_file(self):
        for key in ("ctrl-c", "ctrl-pause"):
            with self.subTest(key=key):
                self.check(*self.run_with_key(key))


if __name__ == "__main__":
    realdos.main()
