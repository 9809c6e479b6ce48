"""--recursive and --all-stamps over whole trees, on FAT12/16/32 images and on a host folder.

A table of trees (flat, deep, wide, a name beginning with E5h, UNIX mode, a directory at the
path limit) is stamped with one recursive '*.*'. Afterwards, read back from outside: every entry
of the tree carries the stamp (every stamp of it with --all-stamps), each line names its entry by
its path from the target's directory in the walk's order, fsck.fat finds the image clean, and
every changed byte lies in a stamp field of an entry: the time and date words, and with
--all-stamps also the creation and last-access fields (0Dh-13h), nothing else.

Then: two builds of one tree at different clocks come out byte-identical after the reproducible
line; two recursive runs at once on one image; a break in the middle of a tree.
"""

import datetime
import hashlib
import os
import pathlib
import shutil
import struct
import subprocess
import time
import unittest

import fatimage
from test_break import run_until
from test_concurrency import start_together

NEW = datetime.datetime(2000, 1, 1, 12, 0, 0)
OLD = datetime.datetime(1999, 9, 9, 9, 9, 8)
STAMP_ARGS = ["/g1.1.2000", "/v12.00.00"]
ALL_STAMP_FIELDS = [(0x0D, 0x14), (0x16, 0x1A)]   # creation and last access; last write
WRITE_FIELDS = [(0x16, 0x1A)]

# Eight-character names and "\": seven levels make 63 characters, "ABC\" the 67 a directory part
# may have; the directory X below it is one level too deep to be walked.
AT_LIMIT = "/".join("LIMITDI%d" % k for k in range(1, 8)) + "/ABC"


def tree_flat(vol):
    vol.put("A.TXT", b"a")
    vol.put("B.DAT", b"bb")
    vol.mkdir("SUB1", "SUB2")
    vol.put("SUB1/C.TXT", b"c")
    vol.put("SUB2/D.TXT", b"d")


def tree_deep(vol):
    path = ""
    for k in range(6):
        path = (path + "/D%d" % k).lstrip("/")
        vol.mkdir(path)
        vol.put(path + "/F%d.TXT" % k, b"f")


def tree_wide(vol):
    vol.mkdir(*["W%02d" % k for k in range(30)])
    for k in range(0, 30, 7):
        vol.put("W%02d/X.TXT" % k, b"x")


def tree_e5(vol):
    vol.mkdir("SUB")
    vol.put("SUB/A.TXT", b"a")
    fatimage.add_empty_files(vol, "SUB", [b"\x05LPHA   TXT"], fatimage.pack(OLD))


def tree_limit(vol):
    parts = AT_LIMIT.split("/")
    for k in range(1, len(parts) + 1):
        vol.mkdir("/".join(parts[:k]))
    vol.put(AT_LIMIT + "/IN.TXT", b"i")
    vol.mkdir(AT_LIMIT + "/X")
    vol.put(AT_LIMIT + "/X/BEYOND.TXT", b"b")


TREES = {"flat": tree_flat, "deep": tree_deep, "wide": tree_wide, "e5": tree_e5, "limit": tree_limit}


def walk(vol, path="", cluster=None, prefix=None):
    """(relative DOS path, entry) for every live entry below `path`, depth-first in directory
    order as a recursive run meets them: a directory's entries, then its subdirectories."""
    if cluster is None:
        cluster, prefix = vol.dir_cluster(path), ""
    entries = vol.entries_at(cluster)
    for e in entries:
        yield prefix + e.short_name, e
    for e in entries:
        if e.attr & fatimage.ATTR_DIRECTORY and e.short_name not in (".", ".."):
            yield from walk(vol, None, e.cluster, prefix + e.short_name + "\\")


def expected_lines(vol, path=""):
    """The lines of a recursive '*.*' over `path`: "." and ".." below the top give none; a
    directory too deep to walk gives its error line in place of its walk."""
    lines = []
    entries = vol.entries(path)
    prefix = path.replace("/", "\\") + "\\" if path else ""
    for e in entries:
        if e.short_name in (".", ".."):
            continue
        kind = "Verzeichnis" if e.attr & fatimage.ATTR_DIRECTORY else "Datei"
        lines.append("%s %s%s okay." % (kind, prefix, e.short_name))
    for e in entries:
        if e.attr & fatimage.ATTR_DIRECTORY and e.short_name not in (".", ".."):
            below = (path + "/" if path else "") + e.short_name
            if len(below) + 1 > 67:
                lines.append("Fehler 3 bei Verzeichnis %s!" % below.replace("/", "\\"))
            else:
                lines += expected_lines(vol, below)
    return lines


def stamped_entries(vol, unix_mode):
    """The entries a recursive '*.*' from the root stamps: all but those inside a directory too
    deep to walk and, in UNIX mode, the ".." of the root's own directories (they stand for the
    root, which is no match)."""
    result = []
    beyond = AT_LIMIT.replace("/", "\\") + "\\X\\"
    for path, e in walk(vol):
        if path.startswith(beyond) and e.short_name not in (".", ".."):
            continue
        if unix_mode and e.short_name == ".." and path.count("\\") == 1:
            continue
        result.append((path, e))
    return result


def fields(raw):
    return raw[0x0D:0x14] + raw[0x16:0x1A]


def all_stamps_value(stamp):
    time_word, date_word = stamp & 0xFFFF, stamp >> 16
    return struct.pack("<BHHHHH", 0, time_word, date_word, date_word, time_word, date_word)


class Trees(unittest.TestCase):
    def check_image(self, fat, tree, unix_mode, all_stamps):
        with fatimage.TempDir() as tmp:
            # FAT32 with 512-byte clusters: the wide root spans clusters that mkdir scattered.
            vol = fatimage.make_volume(tmp / "tree.img", fat)
            TREES[tree](vol)
            before = vol.snapshot()
            host = ["--image", vol.spec, "--recursive"] + (["--all-stamps"] if all_stamps else [])
            run = fatimage.run_kronset(host, (["/u"] if unix_mode else []) + STAMP_ARGS + ["*.*"])
            lines = expected_lines(vol)
            # An error line (a directory past the path limit) makes the exit status 1.
            failed = any(line.startswith("Fehler") for line in lines)
            self.assertEqual((run.code, run.stderr), (1 if failed else 0, ""))
            self.assertEqual(run.lines, lines)
            new = fatimage.pack(NEW)
            want = stamped_entries(vol, unix_mode)
            now = {p: e for p, e in walk(vol)}
            for path, _ in want:
                e = now[path]
                self.assertEqual(e.stamp, new, path)
                if all_stamps:
                    self.assertEqual(fields(e.raw), all_stamps_value(new), path)
            allowed = [(e.offset + lo, e.offset + hi) for _, e in want
                       for lo, hi in (ALL_STAMP_FIELDS if all_stamps else WRITE_FIELDS)]
            for start, end in fatimage.changed_ranges(before, vol.snapshot()):
                self.assertTrue(any(lo <= start and end <= hi for lo, hi in allowed),
                                "bytes %#x-%#x changed outside the stamp fields" % (start, end - 1))
            vol.fsck()

    def test_tree_table(self):
        for fat in (12, 16, 32):
            for tree in TREES:
                if fat == 12 and tree == "e5":
                    continue   # the helper that writes an E5h name does not grow FAT12 directories
                for unix_mode, all_stamps in ((False, False), (True, True)):
                    with self.subTest(fat=fat, tree=tree, unix=unix_mode, all_stamps=all_stamps):
                        self.check_image(fat, tree, unix_mode, all_stamps)

    def test_folder(self):
        with fatimage.TempDir() as tmp:
            root = tmp / "folder"
            files = ["A.TXT", "SUB/B.TXT", "SUB/DEEP/C.TXT", "W/D.TXT"]
            for name in files:
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_bytes(b"x")
                os.utime(root / name, (1e9, 1e9))
            run = fatimage.run_kronset(["--drive", "C:=%s" % root, "--recursive", "--all-stamps"],
                                       STAMP_ARGS + ["*.TXT"])
            self.assertEqual(run.code, 0)
            self.assertEqual(run.lines, ["Datei A.TXT okay.", "Datei SUB\\B.TXT okay.",
                                         "Datei SUB\\DEEP\\C.TXT okay.", "Datei W\\D.TXT okay."])
            want = datetime.datetime(2000, 1, 1, 12, tzinfo=datetime.timezone.utc).timestamp()
            for name in files:
                st = os.stat(root / name)
                self.assertEqual((st.st_mtime, st.st_atime), (want, want), name)

    @unittest.skipUnless(shutil.which("strace"), "needs strace")
    def test_written_images_are_flushed_once(self):
        with fatimage.TempDir() as tmp:
            vol = fatimage.make_volume(tmp / "tree.img", 16)
            tree_flat(vol)
            calls = []
            for args in (STAMP_ARGS + ["*.*"], ["/i"]):
                done = subprocess.run(["strace", "-f", "-e", "trace=fdatasync", "-o", str(tmp / "trace"),
                                       fatimage.KRONSET, "--image", vol.spec, "--recursive", "--"] + args,
                                      capture_output=True)
                self.assertEqual(done.returncode, 0)
                calls.append((tmp / "trace").read_text().count("fdatasync("))
            self.assertEqual(calls, [1, 0])   # once after writing; a run that wrote nothing, never

    def test_without_the_option_nothing_walks(self):
        with fatimage.TempDir() as tmp:
            vol = fatimage.make_volume(tmp / "tree.img", 16)
            tree_flat(vol)
            run = fatimage.run_kronset(["--image", vol.spec], STAMP_ARGS + ["*.TXT", "*.XYZ"])
            self.assertEqual(run.lines, ["Datei A.TXT okay.",
                                         "Fehler 18: Konnte Datei *.XYZ nicht finden!?"])
            self.assertNotEqual(vol.entry("SUB1/C.TXT").stamp, fatimage.pack(NEW))
            run = fatimage.run_kronset(["--image", vol.spec, "--recursive"],
                                       STAMP_ARGS + ["*.XYZ", "SUB1\\*.TXT"])
            self.assertEqual(run.lines, ["Fehler 18: Konnte Datei *.XYZ nicht finden!?",
                                         "Datei C.TXT okay."])


def build(path, fat, tree_root):
    """An image made as a build would make it: mkfs.fat --invariant, then mcopy of a host tree,
    with the clock of the moment."""
    if path.exists():
        path.unlink()
    subprocess.run(["mkfs.fat", "--invariant", "-C", "-F", str(fat), str(path),
                    str({12: 1440, 16: 16384, 32: 49152}[fat])], check=True, capture_output=True)
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    env.pop("SOURCE_DATE_EPOCH", None)
    names = sorted(p.name for p in tree_root.iterdir())
    subprocess.run(["mcopy", "-s", "-i", str(path)] + [str(tree_root / n) for n in names] + ["::/"],
                   check=True, env=env, capture_output=True)


class Reproducible(unittest.TestCase):
    def test_two_builds_become_identical(self):
        with fatimage.TempDir() as tmp:
            tree = tmp / "tree"
            for name in ["README.TXT", "BIN/TOOL.EXE", "DOC/A/B/NOTE.TXT", "DOC/INDEX.HTM"]:
                (tree / name).parent.mkdir(parents=True, exist_ok=True)
                (tree / name).write_bytes(name.encode())
            for fat in (12, 16, 32):
                with self.subTest(fat=fat):
                    first, second = tmp / "first.img", tmp / "second.img"
                    build(first, fat, tree)
                    time.sleep(2.1)   # another clock for the second build: other stamps
                    for p in tree.rglob("*"):
                        os.utime(p, (p.stat().st_mtime + 86400,) * 2)
                    build(second, fat, tree)
                    self.assertNotEqual(first.read_bytes(), second.read_bytes())
                    for image in (first, second):
                        run = fatimage.run_kronset(["--image", str(image), "--recursive", "--all-stamps"],
                                                   ["*.*"], env={"SOURCE_DATE_EPOCH": "946684800"})
                        self.assertEqual(run.code, 0)
                        self.assertTrue(all(line.endswith(" okay.") for line in run.lines), run.lines)
                        fatimage.Volume(image).fsck()
                    self.assertEqual(hashlib.sha256(first.read_bytes()).hexdigest(),
                                     hashlib.sha256(second.read_bytes()).hexdigest())


def big_tree(vol, directories, files_each):
    vol.mkdir("T")
    names = ["D%04d" % k for k in range(directories)]
    fatimage.add_directories(vol, "T", names, fatimage.pack(OLD), children=["K"])
    for name in names[:: max(1, directories // 20)]:
        fatimage.add_empty_files(vol, "T/" + name, ["F%03d.TXT" % k for k in range(files_each)],
                                 fatimage.pack(OLD))
    return [e for _, e in walk(vol, "T")]


# Flips bit 0 of the bytes at the given offsets until its standard input closes.
FLIPPER = """
import os, select, sys
fd = os.open(sys.argv[1], os.O_RDWR)
offsets = [int(a) for a in sys.argv[2:]]
passes = 0
while not select.select([sys.stdin], [], [], 0)[0]:
    for at in offsets:
        b = os.pread(fd, 1, at)[0]
        os.pwrite(fd, bytes([b ^ 1]), at)
    passes += 1
    if passes == 1:
        print("flipping", flush=True)
"""


def entry_now(vol, e):
    with open(vol.path, "rb") as f:
        f.seek(e.offset)
        return f.read(32)


class TreeRaces(unittest.TestCase):
    def test_two_recursive_runs_at_once(self):
        with fatimage.TempDir() as tmp:
            vol = fatimage.make_volume(tmp / "race.img", 32)
            entries = big_tree(vol, 200, 40)
            before = vol.snapshot()
            whens = [datetime.datetime(2001, 1, 1, 1, 1, 2), datetime.datetime(2002, 2, 2, 2, 2, 4)]
            commands = [[fatimage.KRONSET, "--cp437", "--image", str(vol.path), "--cd", "C:\\T",
                         "--recursive", "--all-stamps", "--",
                         "/g%d.%d.%d" % (w.day, w.month, w.year), "/v%d.%d.%d" % (w.hour, w.minute, w.second),
                         "*.*"] for w in whens]
            for process in start_together(commands):
                out, err = process.communicate(timeout=120)
                # A directory whose stamp the other run changed after the search is left to it.
                lines = out.decode("cp437").split("\r\n")[:-1]
                for line in lines:
                    self.assertTrue(line.endswith(" okay.") or line.startswith("Fehler 0 bei Verzeichnis "), line)
                failed = any(line.startswith("Fehler") for line in lines)
                self.assertEqual((process.returncode, err), (1 if failed else 0, b""))
            values = {all_stamps_value(fatimage.pack(w)) for w in whens}
            for e in entries:
                self.assertIn(fields(entry_now(vol, e)), values, e)   # one run's stamps, whole
            allowed = [(e.offset + lo, e.offset + hi) for e in entries for lo, hi in ALL_STAMP_FIELDS]
            for start, end in fatimage.changed_ranges(before, vol.snapshot()):
                self.assertTrue(any(lo <= start and end <= hi for lo, hi in allowed))
            vol.fsck()

    def test_a_writer_without_lock_beside_held_stamps(self):
        # A tool that takes no lock flips the read-only bit of some files while kronset stamps
        # them: each file's line says "okay" exactly when its stamp is on the image; an entry
        # that changed after its open keeps its old stamp and gets error line 0 in place of its
        # line, the run ends with 1, and stderr says why.
        with fatimage.TempDir() as tmp:
            vol = fatimage.make_volume(tmp / "lockless.img", 32, size_kb=64 * 1024)
            vol.mkdir("BENCH")
            names = ["F%06d.TXT" % k for k in range(20000)]
            fatimage.add_empty_files(vol, "BENCH", names, fatimage.pack(OLD))
            entries = {e.short_name: e for e in vol.entries("BENCH")}
            flipped = names[::50]
            flipper = subprocess.Popen(["python3", "-c", FLIPPER, str(vol.path)] +
                                       [str(entries[n].offset + 0x0B) for n in flipped],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            self.assertEqual(flipper.stdout.readline(), b"flipping\n")
            try:
                run = fatimage.run_kronset(["--image", vol.spec, "--cd", "C:\\BENCH"], STAMP_ARGS + ["*.TXT"])
            finally:
                flipper.stdin.close()
                flipper.wait(timeout=30)
            okay = {line[len("Datei "):-len(" okay.")] for line in run.lines if line.endswith(" okay.")}
            refused = {line[len("Fehler 0 bei Datei "):-1] for line in run.lines if line.startswith("Fehler")}
            self.assertTrue(all(line.startswith("Datei ") and line.endswith(" okay.") or
                                line.startswith("Fehler 0 bei Datei ") and line.endswith("!") for line in run.lines))
            self.assertEqual(run.code, 1 if refused else 0)
            self.assertEqual(okay | refused, set(names))
            new = fatimage.pack(NEW)
            stamped = {e.short_name for e in vol.entries("BENCH") if e.stamp == new}
            self.assertEqual(okay, stamped)
            self.assertEqual(len(refused), run.stderr.count("its stamp was not written"))
            self.assertTrue(refused <= set(flipped))

    def test_break_in_the_middle_of_a_tree(self):
        with fatimage.TempDir() as tmp:
            vol = fatimage.make_volume(tmp / "break.img", 32, size_kb=64 * 1024)
            entries = big_tree(vol, 2000, 100)
            before = vol.snapshot()
            code, lines, err = run_until(["--image", str(vol.path), "--cd", "C:\\T", "--recursive",
                                          "--all-stamps"], STAMP_ARGS + ["*.*"], 300)
            self.assertEqual((code, err), (255, b""))
            old, new = {}, all_stamps_value(fatimage.pack(NEW))
            for e in entries:
                old[e.offset] = fields(e.raw)
            stamped = set()
            for path, e in walk(vol, "T"):
                now = fields(e.raw)
                self.assertIn(now, (old[e.offset], new), path)   # never torn
                if now == new:
                    stamped.add(path)
            self.assertTrue(all(l.endswith(" okay.") for l in lines))
            reported = {l.split(" ", 1)[1][:-len(" okay.")] for l in lines}
            self.assertTrue(reported <= stamped, reported - stamped)   # lines shown up to the break
            self.assertLess(len(stamped), len(entries))
            allowed = [(e.offset + lo, e.offset + hi) for e in entries for lo, hi in ALL_STAMP_FIELDS]
            for start, end in fatimage.changed_ranges(before, vol.snapshot()):
                self.assertTrue(any(lo <= start and end <= hi for lo, hi in allowed))
            vol.fsck()


if __name__ == "__main__":
    unittest.main()
