"""The process as cron jobs, units and scripts hand it over: standard streams closed or failing.

No image ever becomes a standard stream: a closed one is opened on /dev/null first. An output
that fails other than by its reader going away ends the run with 255, after the stamps reported
so far are on the disk. Each run is read back from outside: only the named entries' time and
date words change, and fsck.fat -n finds the volume clean.
"""

import datetime
import os
import subprocess
import unittest

import fatimage

OLD = datetime.datetime(1999, 9, 9, 9, 9, 8)
NEW = datetime.datetime(2001, 1, 1, 12, 0, 0)
PROGRAM = ["/g1.1.2001", "/v12.00.00", "A.TXT", "SUB"]
NAMED = ["A.TXT", "SUB", "SUB/.", "SUB/.."]
LINES = ["Datei A.TXT okay.", "Verzeichnis SUB okay."]
BACKUP_NOTE = "the backup header is used"


def populate(vol):
    vol.mkdir("SUB")
    vol.put("A.TXT", b"a" * 600, stamp=OLD)
    vol.put("SUB/B.TXT", b"b", stamp=OLD)
    return vol


def run(spec, program, closed=(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, host=()):
    """kronset on `spec` with the descriptors in `closed` closed, as `>&-` closes them."""
    args = [fatimage.KRONSET, "--cp437", "--drive", "C:=%s" % spec] + list(host) + ["--"] + program

    def close():
        for fd in closed:
            os.close(fd)

    return subprocess.run(args, stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr, preexec_fn=close,
                          timeout=120, env=dict(os.environ, TZ="UTC"))


class StandardStreams(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._tmp = fatimage.TempDir()
        cls.tmp = cls._tmp.__enter__()
        cls.plain = populate(fatimage.make_volume(cls.tmp / "plain.img", 16))
        # A GPT whose primary header is damaged: the run reads the backup and says so on
        # standard error, before anything else is written.
        cls.disk = fatimage.make_disk(cls.tmp / "disk.img", [dict(size_kb=4096, fat=12),
                                                             dict(size_kb=16384, fat=16)], table="gpt")
        populate(cls.disk[1])
        with open(cls.disk[1].path, "r+b") as f:
            f.seek(512 + 56)
            f.write(b"\xff")

    @classmethod
    def tearDownClass(cls):
        cls._tmp.__exit__(None, None, None)

    def layouts(self):
        """(name, volume as a fresh copy, spec) for a bare volume and a partition of a disk."""
        for name, vol in [("image", self.plain), ("partition", self.disk[1])]:
            work = fatimage.copy(vol, self.tmp / ("work-" + name + ".img"))
            yield name, work, str(work.path) + ("#2" if vol.partition else "")

    def assert_stamped(self, vol, before, named=NAMED):
        self.assertEqual(fatimage.stamp_problems(vol, before, named, fatimage.pack(NEW)), [])
        vol.fsck()

    def test_closed_streams(self):
        for closed in [(0,), (1,), (2,), (0, 1, 2)]:
            for name, vol, spec in self.layouts():
                with self.subTest(closed=closed, layout=name):
                    before = vol.snapshot()
                    result = run(spec, PROGRAM, closed)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    if 1 not in closed:
                        self.assertEqual(result.stdout.decode("cp437").split("\r\n")[:-1], LINES)
                    if 2 not in closed:
                        self.assertEqual(BACKUP_NOTE in result.stderr.decode(), name == "partition")
                    self.assert_stamped(vol, before)

    def test_failing_streams(self):
        # /dev/full refuses every write with ENOSPC; a descriptor opened for reading refuses it
        # with EBADF. The stamps made so far are on the disk, the run ends with 255.
        with open("/dev/full", "wb") as full, open("/dev/null", "rb") as reading:
            for what, out, err, note in [("stdout full", full, subprocess.PIPE,
                                          "standard output: No space left on device"),
                                         ("stdout read-only", reading, subprocess.PIPE,
                                          "standard output: Bad file descriptor")]:
                for name, vol, spec in self.layouts():
                    with self.subTest(what, layout=name):
                        before = vol.snapshot()
                        result = run(spec, PROGRAM, stdout=out, stderr=err)
                        self.assertEqual(result.returncode, 255)
                        self.assertIn(note, result.stderr.decode())
                        # The run ends at the first line it cannot show (when lines are shown
                        # depends on the clock): A.TXT's stamp is on the disk, SUB's may be.
                        changed = fatimage.changed_ranges(before, vol.snapshot())
                        named = [vol.entry(p) for p in NAMED]
                        self.assertEqual(fatimage.stray_ranges(changed, named), [])
                        self.assertEqual(named[0].stamp, fatimage.pack(NEW))
                        vol.fsck()
            # A note that cannot be written ends the run before anything is stamped.
            vol = fatimage.copy(self.disk[1], self.tmp / "work-note.img")
            before = vol.snapshot()
            result = run(str(vol.path) + "#2", PROGRAM, stderr=full)
            self.assertEqual((result.returncode, result.stdout), (255, b""))
            self.assertEqual(vol.snapshot(), before)
            # The host options' summary, too.
            help = subprocess.run([fatimage.KRONSET, "--help"], stdout=full, stderr=subprocess.PIPE)
            self.assertEqual(help.returncode, 255)

    def test_output_fails_in_the_middle(self):
        # More lines than the output buffer holds: the first flush fails, the run ends there.
        vol = fatimage.copy(self.plain, self.tmp / "work-many.img")
        names = ["F%07d.TXT" % i for i in range(6000)]
        fatimage.add_empty_files(vol, "SUB", names, fatimage.pack(OLD))
        before = vol.snapshot()
        names = ["B.TXT"] + names
        entries = [e for e in vol.entries("SUB") if e.short_name in set(names)]
        with open("/dev/full", "wb") as full:
            result = run(vol.path, ["/g1.1.2001", "/v12.00.00", "SUB\\*.TXT"], stdout=full)
        self.assertEqual(result.returncode, 255)
        self.assertIn("standard output: No space left on device: the run ends", result.stderr.decode())
        changed = fatimage.changed_ranges(before, vol.snapshot())
        self.assertEqual(fatimage.stray_ranges(changed, entries), [])
        stamped = [e.short_name for e in vol.entries("SUB") if e.stamp == fatimage.pack(NEW)]
        self.assertEqual(stamped, names[:len(stamped)])
        self.assertTrue(0 < len(stamped) < len(names), len(stamped))
        vol.fsck()

    def test_reader_gone(self):
        # A reader that goes away is no failure: every target is stamped, the status is the run's.
        vol = fatimage.copy(self.plain, self.tmp / "work-gone.img")
        before = vol.snapshot()
        reader = subprocess.Popen(["head", "-c", "1"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
        result = run(vol.path, PROGRAM, stdout=reader.stdin)
        reader.stdin.close()
        reader.wait()
        self.assertEqual(result.returncode, 0)
        self.assert_stamped(vol, before)


if __name__ == "__main__":
    unittest.main()
