"""The edges of a run, each an error line and never a silent end: a directory of more than 65,536
entries (fsck.fat accepts it; no search reaches past the 65,536th slot, on DOS neither), a run
out of memory (ulimit -v), and a host folder whose symbolic links lead back to a folder above
them (--recursive ends, entering each folder once).
"""

import datetime
import os
import subprocess
import unittest

import fatimage

NEW = datetime.datetime(2000, 1, 1, 12, 0, 0)
OLD = datetime.datetime(1999, 9, 9, 9, 9, 8)
STAMP_ARGS = ["/g1.1.2000", "/v12.00.00"]


class WideDirectory(unittest.TestCase):
    def test_entries_past_the_last_reachable_slot(self):
        # WIDE holds ".", ".." and 70,000 files: the first 65,534 files fill its reachable slots.
        with fatimage.TempDir() as tmp:
            vol = fatimage.make_volume(tmp / "wide.img", 32, size_kb=65536)
            vol.mkdir("WIDE")
            names = ["F%07d.TXT" % k for k in range(70000)]
            fatimage.add_empty_files(vol, "WIDE", names, fatimage.pack(OLD))
            vol.fsck()
            for target in ("WIDE\\*.*", "WIDE\\F0069999.TXT"):
                with self.subTest(target=target):
                    run = fatimage.run_kronset(["--image", str(vol.path), "-q"], STAMP_ARGS + [target])
                    self.assertEqual(run.code, 1, run)
                    # One line for the target, whatever it matched before.
                    self.assertEqual(run.lines, ["Fehler 154: Konnte Datei %s nicht finden!?" % target], run)
                    self.assertIn("more than 65,536 entries", run.stderr)
            entries = [e for e in vol.entries("WIDE") if e.is_live]
            stamped = [e.short_name for e in entries if e.stamp == fatimage.pack(NEW)]
            self.assertEqual(stamped, [e.short_name for e in entries[:65536]])
            vol.fsck()


def sanitized(binary):
    """A sanitizer's build reserves its shadow memory up front: no run of it fits a small limit."""
    with open(binary, "rb") as f:
        return b"__asan_init" in f.read()


class OutOfMemory(unittest.TestCase):
    @unittest.skipIf(sanitized(fatimage.KRONSET), "a sanitizer's build does not start under a memory limit")
    def test_a_run_out_of_memory_ends_as_a_break(self):
        # 20,000 files stamped under address-space limits from too small to start to plenty: each
        # run starts or refuses, stamps, and ends with 0, or ends out of memory with 255 and a
        # note; never an abort. Every okay line is whole and its entry carries the stamp, and no
        # entry carries it without its line.
        with fatimage.TempDir() as tmp:
            base = fatimage.make_volume(tmp / "base.img", 32, size_kb=65536)
            base.mkdir("D")
            fatimage.add_empty_files(base, "D", ["F%07d.TXT" % k for k in range(20000)], fatimage.pack(OLD))
            ends = set()
            for limit in range(6000, 18001, 2000):
                vol = fatimage.copy(base, tmp / "work.img")
                shell = 'ulimit -v %d && exec "$@"' % limit
                args = ["sh", "-c", shell, "sh", fatimage.KRONSET, "--cp437", "--image", str(vol.path)]
                done = subprocess.run(args + STAMP_ARGS + ["D\\*.*"], stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, timeout=120, env=dict(os.environ, TZ="UTC"))
                with self.subTest(limit=limit):
                    err = done.stderr.decode(errors="replace")
                    self.assertIn(done.returncode, (0, 255), err)
                    text = done.stdout.decode("cp437")
                    self.assertTrue(text == "" or text.endswith("\r\n"), text[-80:])
                    okay = {line.split()[1] for line in text.split("\r\n")[:-1]}
                    stamped = {e.short_name for e in vol.entries("D") if e.stamp == fatimage.pack(NEW)}
                    self.assertEqual(okay, stamped)
                    if done.returncode == 255:
                        self.assertIn("out of memory", err)
                        ends.add("memory" if okay else "start")
                    else:
                        self.assertEqual(len(okay), 20002)
                        ends.add("done")
                    vol.fsck()
            self.assertIn("done", ends)
            if "memory" not in ends:
                self.skipTest("no limit ran out of memory in the middle of the run")


class FolderLinksBack(unittest.TestCase):
    def test_a_walk_through_links_to_folders_above_ends(self):
        # Two links to "." in the root and one to ".." in SUB: --recursive stamps each file once
        # and ends at once, with a note for each link it leaves out. Without --recursive a link
        # is an ordinary name.
        with fatimage.TempDir() as tmp:
            root = tmp / "folder"
            (root / "SUB").mkdir(parents=True)
            for name in ("A.TXT", "SUB/B.TXT"):
                (root / name).write_bytes(b"x")
            os.symlink(".", root / "L1")
            os.symlink(".", root / "L2")
            os.symlink("..", root / "SUB" / "UP")
            run = fatimage.run_kronset(["--drive", "C:=%s" % root, "--recursive"], STAMP_ARGS + ["*.TXT"],
                                       timeout=20, env={"LANG": "C", "LANGUAGE": ""})
            self.assertEqual((run.code, run.lines), (0, ["Datei A.TXT okay.", "Datei SUB\\B.TXT okay."]), run)
            self.assertEqual(sorted(line.split()[1] for line in run.stderr.splitlines()),
                             ["L1", "L2", "SUB/UP"], run.stderr)
            run = fatimage.run_kronset(["--drive", "C:=%s" % root], STAMP_ARGS + ["L1\\SUB\\*.TXT"], timeout=20)
            self.assertEqual((run.code, run.lines), (0, ["Datei B.TXT okay."]), run)


if __name__ == "__main__":
    unittest.main()
