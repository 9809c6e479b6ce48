"""SIGINT in the middle of long runs: the run ends with exit code 255 at a safe point, never
between a sector's read and its write-back, and leaves no lock behind.

Afterwards the image is consistent: fsck.fat -n finds it clean, every changed byte lies in the
time or date word of an entry the run was stamping, every changed entry holds the new stamp
whole (time and date), the entries reported before the break are among them, and the image's
lock is free at once. Output is not lost: every entry stamped has its line shown, but for the one
whose line the break cut short, and no line is shown torn: lines that wait in the output (their
stamps on the disk) are written whole, also to a reader that stalls, before the run ends.
"""

import datetime
import fcntl
import os
import signal
import struct
import subprocess
import termios
import time
import unittest

import fatimage

NEW = datetime.datetime(2000, 1, 1, 12, 0, 0)
OLD = fatimage.pack(datetime.datetime(1999, 9, 9, 9, 9, 8))


def run_until(host_args, program_args, lines_before_break):
    """Starts kronset, reads its output until `lines_before_break` lines have come, sends SIGINT,
    and returns (exit code, the whole lines it wrote, standard error). Output is written in
    pieces of 128 bytes, so the last piece may end inside a line: that part is left out."""
    process = subprocess.Popen([fatimage.KRONSET, "--cp437"] + host_args + ["--"] + program_args,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out = b""
    while out.count(b"\r\n") < lines_before_break:
        piece = process.stdout.read1(4096)
        if not piece:
            break
        out += piece
    process.send_signal(signal.SIGINT)
    rest, err = process.communicate(timeout=60)
    out += rest
    return process.wait(), out.decode("cp437").split("\r\n")[:-1], err


def pipe_bytes(fd):
    """How many bytes wait in the pipe."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]


def run_stalled(host_args, program_args, signum, wait):
    """Starts kronset with its output to a pipe that nobody reads for `wait` seconds (it fills and
    the run blocks), sends `signum`, then reads everything. Returns (exit code, output, stderr)."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen([fatimage.KRONSET, "--cp437"] + host_args + ["--"] + program_args,
                               stdout=write_end, stderr=subprocess.PIPE)
    os.close(write_end)
    # The pipe full (however slow the start), then a moment for the run to block with lines waiting.
    deadline = time.monotonic() + 60
    while pipe_bytes(read_end) < 60000 and time.monotonic() < deadline:
        time.sleep(0.01)
    time.sleep(wait)
    process.send_signal(signum)
    with os.fdopen(read_end, "rb") as reader:
        out = reader.read()
    err = process.communicate(timeout=60)[1]
    return process.returncode, out, err


class Break(unittest.TestCase):
    def assert_lock_free(self, path):
        with open(path, "rb") as f:
            fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)   # raises when someone holds it
            fcntl.flock(f, fcntl.LOCK_UN)

    def assert_whole_stamps(self, vol, entries, changed, new):
        """Every changed byte lies in a stamp word of `entries`, and each changed entry holds
        `new` whole. Returns the changed entries' names."""
        stray = fatimage.stray_ranges(changed, entries)
        self.assertEqual(stray, [])
        at = {start - start % 32 for start, _ in changed}
        touched = self.fresh(vol, [e for e in entries if e.offset in at])
        self.assertEqual([e for e in touched if e.stamp != new], [])
        return {e.short_name for e in touched}

    @staticmethod
    def fresh(vol, entries):
        """The entries as the image holds them now."""
        result = []
        with open(vol.path, "rb") as f:
            for e in entries:
                f.seek(e.offset)
                result.append(fatimage.Entry(f.read(32), e.index, e.offset, e.dir_cluster))
        return result

    def test_sixty_thousand_files(self):
        with fatimage.TempDir() as tmp:
            vol = fatimage.make_volume(tmp / "files.img", 32, size_kb=64 * 1024)
            vol.mkdir("BENCH")
            names = ["F%07d.TXT" % i for i in range(60000)]
            fatimage.add_empty_files(vol, "BENCH", names, OLD)
            entries = [e for e in vol.entries("BENCH") if e.short_name not in (".", "..")]
            before = vol.snapshot()

            code, lines, err = run_until(["--image", str(vol.path), "--cd", "C:\\BENCH"],
                                         ["/g1.1.2000", "/v12.00.00", "*.TXT"], 2000)
            self.assertEqual((code, err), (255, b""))
            self.assert_lock_free(vol.path)
            changed = fatimage.changed_ranges(before, vol.snapshot())
            stamped = self.assert_whole_stamps(vol, entries, changed, fatimage.pack(NEW))
            reported = {line[len("Datei "):-len(" okay.")] for line in lines}
            self.assertEqual(lines, ["Datei %s okay." % n for n in names[:len(lines)]])
            self.assertTrue(reported <= stamped)
            self.assertLessEqual(len(stamped - reported), 1, sorted(stamped - reported))
            # Stamped one after another: a gap-free run from the first file, cut in the middle.
            self.assertEqual(stamped, set(names[:len(stamped)]))
            self.assertLess(len(stamped), len(names))
            vol.fsck()

            # Nothing is held: the next run stamps straight away.
            after = fatimage.run_kronset(["--image", str(vol.path), "--cd", "C:\\BENCH"], ["F0059999.TXT"])
            self.assertEqual((after.code, after.lines), (0, ["Datei F0059999.TXT okay."]))

    def test_stalled_reader_and_sigterm_repeated(self):
        # The run blocks on a full pipe with lines waiting in its buffer, their stamps on the
        # disk; a break then still writes every one of them whole. With a reader that reads, a
        # break never tears the last line. Repeated, since when the break lands varies.
        with fatimage.TempDir() as tmp:
            vol = fatimage.make_volume(tmp / "files.img", 32, size_kb=64 * 1024)
            vol.mkdir("BENCH")
            names = ["F%07d.TXT" % i for i in range(12000)]
            fatimage.add_empty_files(vol, "BENCH", names, OLD)
            master = vol.path.read_bytes()
            host = ["--image", str(vol.path), "--cd", "C:\\BENCH"]
            program = ["/g1.1.2000", "/v12.00.00", "*.TXT"]
            for round in range(8):
                signum = signal.SIGINT if round % 2 == 0 else signal.SIGTERM
                with self.subTest(round=round, signal=signum.name):
                    vol.path.write_bytes(master)
                    if round < 4:
                        code, out, err = run_stalled(host, program, signum, 0.05 * round)
                    else:
                        process = subprocess.Popen([fatimage.KRONSET, "--cp437"] + host + ["--"] + program,
                                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                        out = process.stdout.read1(4096)
                        process.send_signal(signum)
                        rest, err = process.communicate(timeout=60)
                        out += rest
                        code = process.returncode
                    self.assertEqual((code, err), (255, b""))
                    self.assertTrue(out.endswith(b"\r\n"), out[-40:])
                    lines = out.decode("cp437").split("\r\n")[:-1]
                    self.assertEqual(lines, ["Datei %s okay." % n for n in names[:len(lines)]])
                    stamped = [e.short_name for e in vol.entries("BENCH") if e.stamp == fatimage.pack(NEW)]
                    self.assertEqual(stamped, names[:len(stamped)])
                    self.assertLess(len(stamped), len(names))
                    # Every stamp on the disk has its line: the lines waited for their stamps.
                    self.assertEqual(len(lines), len(stamped))
                    self.assert_lock_free(vol.path)
            vol.fsck()

    def test_directories_in_unix_mode(self):
        # Each directory's entry, its "." and both children's "..": four sector rewrites each,
        # 8,000 in all; the break comes after about 100 directories.
        with fatimage.TempDir() as tmp:
            vol = fatimage.make_volume(tmp / "dirs.img", 32, size_kb=64 * 1024)
            vol.mkdir("P")
            names = ["D%04d" % i for i in range(2000)]
            fatimage.add_directories(vol, "P", names, OLD, children=["K1", "K2"])
            entries = []
            for directory in vol.entries("P")[2:]:
                inside = vol.entries_at(directory.cluster)
                entries += [directory, inside[0]]   # its entry and its "."
                entries += [vol.entries_at(kid.cluster)[1] for kid in inside[2:]]   # the children's ".."
            before = vol.snapshot()

            code, lines, err = run_until(["--image", str(vol.path), "--cd", "C:\\P"], ["/u", "/g1.1.2000",
                                         "/v12.00.00"] + names, 100)
            self.assertEqual((code, err), (255, b""))
            self.assert_lock_free(vol.path)
            changed = fatimage.changed_ranges(before, vol.snapshot())
            stamped = self.assert_whole_stamps(vol, entries, changed, fatimage.pack(NEW))
            self.assertEqual(lines, ["Verzeichnis %s okay." % n for n in names[:len(lines)]])
            reported = set(line.split()[1] for line in lines)
            self.assertTrue(reported <= stamped)
            stamped_dirs = {name for name in stamped if name.startswith("D")}
            self.assertLessEqual(len(stamped_dirs - reported), 1, sorted(stamped_dirs - reported))
            self.assertLess(len(lines), len(names))
            vol.fsck()


if __name__ == "__main__":
    unittest.main()
