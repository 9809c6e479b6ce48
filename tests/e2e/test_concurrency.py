"""Four runs at once on one image, each stamping entries of its own that share directory sectors
with the others' entries: every stamp lands and none is lost.

A directory's entry is rewritten by reading its whole sector, patching 4 bytes and writing the
sector back; without the volume lock one run would write back another's old bytes (without it
this test fails within a few rounds). A directory holds 4 sectors of entries, dealt out in turn
to the four runs, so that every sector holds entries of all four: subdirectories, and files,
which are stamped through a handle and whose closing write of 4 bytes must not fall between
another run's read and write-back of the sector. The runs are started at the same
moment and give every entry of theirs a new stamp in each round. After each round every entry
holds its own run's stamp, and no other byte of the image has changed.

KRONSET_CONCURRENCY_ROUNDS sets the number of rounds (default 30).
"""

import datetime
import os
import subprocess
import unittest

import fatimage

ROUNDS = int(os.environ.get("KRONSET_CONCURRENCY_ROUNDS", "30"))
RUNS = 4
# Four directories, four files, four directories, ...: with "." and "..", 4 sectors of 16 entries.
# Entry k belongs to run k % 4, so that each run has directories and files in every sector.
NAMES = ["D%02d" % k if k // RUNS % 2 == 0 else "F%02d.TXT" % k for k in range(62)]


def stamp_for(round_number, run):
    return datetime.datetime(1990 + round_number % 100, run + 1, 1 + round_number % 28, run,
                             round_number % 60, 2 * run)


def start_together(commands):
    """Starts the commands so that they all begin at the same moment: each waits in a shell for
    its line on a shared pipe, and the lines are written once every one of them has started."""
    gate_read, gate_write = os.pipe()
    processes = [subprocess.Popen(["sh", "-c", 'read go && exec "$@"', "sh"] + command,
                                  stdin=gate_read, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                 for command in commands]
    os.close(gate_read)
    os.write(gate_write, b"go\n" * len(commands))
    os.close(gate_write)
    return processes


class Concurrency(unittest.TestCase):
    def test_four_runs_share_directory_sectors(self):
        with fatimage.TempDir() as tmp:
            vol = fatimage.make_volume(tmp / "shared.img", 16)
            vol.mkdir("SHARED")
            old = fatimage.pack(datetime.datetime(1985, 5, 5, 5, 5, 4))
            for name in NAMES:
                add = fatimage.add_empty_files if "." in name else fatimage.add_directories
                add(vol, "SHARED", [name], old)
            slots = {e.short_name: e for e in vol.entries("SHARED")}
            own = {i: NAMES[i::RUNS] for i in range(RUNS)}
            by_sector = {}
            for i, mine in own.items():
                for name in mine:
                    by_sector.setdefault(slots[name].offset // 512, set()).add(i)
            self.assertEqual(len(by_sector), 4)
            self.assertTrue(all(runs == set(range(RUNS)) for runs in by_sector.values()))
            before = vol.snapshot()

            for round_number in range(ROUNDS):
                commands = []
                for i in range(RUNS):
                    when = stamp_for(round_number, i)
                    commands.append([fatimage.KRONSET, "--cp437", "--image", str(vol.path),
                                     "--cd", "C:\\SHARED", "--",
                                     "/g%d.%d.%d" % (when.day, when.month, when.year),
                                     "/v%d.%d.%d" % (when.hour, when.minute, when.second)] + own[i])
                for i, process in enumerate(start_together(commands)):
                    out, err = process.communicate(timeout=60)
                    self.assertEqual((process.returncode, err), (0, b""))
                    expected = ["%s %s okay." % ("Datei" if "." in name else "Verzeichnis", name)
                                for name in own[i]]
                    self.assertEqual(out.decode("cp437").split("\r\n")[:-1], expected)

                after = vol.snapshot()
                changed = fatimage.changed_ranges(before, after)
                before = after
                now = {e.short_name: e for e in vol.entries("SHARED")}
                allowed, lost = [], []
                for i in range(RUNS):
                    stamp = fatimage.pack(stamp_for(round_number, i))
                    for name in own[i]:
                        entries = [now[name]] + ([] if "." in name else [
                            vol.entry("SHARED/%s/." % name), vol.entry("SHARED/%s/.." % name)])
                        lost += ["%s (%s)" % (name, e.short_name) for e in entries if e.stamp != stamp]
                        allowed += entries
                self.assertEqual(lost, [], "stamps lost in round %d" % round_number)
                stray = fatimage.stray_ranges(changed, allowed)
                self.assertEqual(stray, [])
            vol.fsck()


if __name__ == "__main__":
    unittest.main()
