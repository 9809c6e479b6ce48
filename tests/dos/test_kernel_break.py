"""Ctrl-C and Ctrl-Break in the middle of a long run of KRONSET.COM on a real DOS kernel (QEMU:
MS-DOS 4.00, FreeDOS or Enhanced DR-DOS), with BREAK OFF (the kernels' default) and standard
output and error redirected to a file, where DOS looks at the keyboard only when a program asks
it to (the run asks between entries).

The key is pressed once the data image shows the run's first stamp, so it comes neither before
the run nor after its end, however loaded the machine is: 600 files in one directory take the
kernels seconds (MS-DOS 4.00) to half a minute (FreeDOS).

Afterwards: the run ended as a break ends (exit code 255) before its end, its output holds whole
lines only (the kernel's own "^C" on a line of its own), every "okay" line's entry carries the
stamp on the disk, the stamped entries are the first ones in the directory's order and at most
one of them (stamped, its line not yet made when the break was heard) has no line, nothing else
changed, and fsck.fat -n is clean.

The same with BREAK ON and output on the console (cooked, as a shell leaves it), where DOS looks
for the key at every request and echoes "^C" on the screen: read from the screen at the end.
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
    def run_with_key(self, key, options=(), name=""):
        dos = realdos.DOS
        volume = dos.image("fat16", "break-%s%s.img" % (key, name))
        volume.mkdir("M")
        fatimage.add_empty_files(volume, "M", NAMES, OLD)
        before = volume.snapshot()
        gate = os.path.join(dos.dir, "gate-%s%s" % (key, name))
        done = threading.Event()
        watcher = threading.Thread(target=open_gate_when_stamped, args=(volume, gate, done))
        watcher.start()
        try:
            output, code = dos.run(KRONSET_COM, ["/g1.1.2001", "/v1.1.2", "C:\\M\\*.*"], images=[volume.path],
                                   options=["--key", "0", key, "--key-gate", gate, *options], timeout=300)
        finally:
            done.set()
            watcher.join()
        return volume, before, output, code

    def check(self, volume, before, lines, code, echoes, whole=True):
        """LINES: what the run printed (WHOLE: all of it, else only its last lines, as the screen
        keeps them); ECHOES: how many "^C" lines the kernel adds."""
        self.assertEqual(code, 255, lines)
        echo = [line for line in lines if "^C" in line]
        okay = [line for line in lines if "^C" not in line]
        self.assertEqual(echo, ["^C"] * echoes, lines)
        bad = [line for line in okay if not OKAY.fullmatch(line)]
        self.assertEqual(bad, [], lines)
        self.assertTrue(okay, "no line before the break")

        order = [e.short_name for e in volume.entries("M")]
        entries = {e.short_name: e for e in volume.entries("M")}
        reported = [line.split(" ")[1] for line in okay]
        self.assertEqual(len(set(reported)), len(reported), lines)
        for name in reported:
            self.assertEqual(entries[name].stamp, NEW, name)
        # The run goes in the directory's order: the stamped entries lead it, and only the last
        # of them may lack its line.
        stamped = [name for name in order if entries[name].stamp == NEW]
        self.assertEqual(stamped, order[:len(stamped)])
        self.assertLess(len(stamped), len(order), "the break was not heard")
        self.assertIn(len(stamped) - order.index(reported[-1]) - 1, (0, 1), lines[-3:])
        if whole:
            self.assertEqual(reported, stamped[:len(reported)])
        self.assertEqual([n for n in order[2:] if entries[n].stamp not in (OLD, NEW)], [])
        changed = fatimage.changed_ranges(before, volume.snapshot())
        self.assertEqual(fatimage.stray_ranges(changed, list(entries.values())), [])
        volume.fsck()

    def test_break_off_output_in_a_file(self):
        # MS-DOS and Enhanced DR-DOS echo "^C" into the output themselves; FreeDOS does not.
        echoes = 0 if realdos.DOS.kernel == "freedos" else 1
        for key in ("ctrl-c", "ctrl-pause"):
            with self.subTest(key=key):
                volume, before, output, code = self.run_with_key(key)
                text = output.decode("cp437")
                self.assertTrue(text.endswith("\r\n"), text[-80:])
                self.check(volume, before, text.split("\r\n")[:-1], code, echoes)

    def check_screen(self, options, name):
        keep = os.path.join(realdos.DOS.dir, "screen" + name)
        volume, before, _, code = self.run_with_key("ctrl-c", ["--console", "-k", keep, *options], name)
        with open(os.path.join(keep, "screen.txt"), encoding="utf-8") as f:
            screen = f.read().splitlines()
        # The run's lines follow the boot's on the screen, up to the echo.
        first = [k for k, line in enumerate(screen) if line.startswith(("Datei ", "Verzeichnis "))]
        lines = [line for line in screen[first[0] if first else len(screen):] if line]
        self.check(volume, before, lines, code, 1, whole=False)

    def test_break_on_output_on_the_console(self):
        self.check_screen(["--break-on"], "-on")

    def test_break_off_output_on_the_console(self):
        # The kernel looks for the key while it writes a line to the console (MS-DOS 4.00 showed
        # "Verz^C", Enhanced DR-DOS "^Ctei F102.TXT okay."); the run writes its lines so that the
        # echo never lands inside one.
        for round in range(3):
            with self.subTest(round=round):
                self.check_screen([], "-off%d" % round)

if __name__ == "__main__":
    realdos.main()
