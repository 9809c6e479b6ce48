"""Reproducible images: --clamp, and the README's recipe as printed.

The recipe: one source tree with files older and newer than the epoch, built twice at different
clocks (other source stamps, other creation stamps from mtools); each image clamped comes out
byte-identical, with the older write stamps kept, no stamp of any kind (last write, creation with
its 10 ms byte, last access; of files, directories, "." and "..", the label) later than the
epoch, fsck.fat clean; clamping again writes nothing.

The clamp field by field: a table of entries whose stamps lie before, at and after the run's,
as files (set through a handle, written in the held batch or, on a terminal, at once) and as
directories (rewritten by sector): each field comes down only where it was later, and no other
byte changes. On a host folder: modification and access times, to the nanosecond.
"""

import datetime
import os
import pathlib
import pty
import re
import struct
import subprocess
import time
import tty
import unittest

import fatimage

EPOCH = 946684800                                   # 2000-01-01 00:00:00 UTC
EPOCH_STAMP = fatimage.pack(datetime.datetime(2000, 1, 1))
README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def stamps(raw):
    """The three stamps of an entry as comparable numbers: last write (date, time), creation
    (date, time, 10 ms byte), last-access date."""
    time_word, date_word = struct.unpack_from("<HH", raw, 0x16)
    tenths = raw[0x0D]
    ctime, cdate, adate = struct.unpack_from("<HHH", raw, 0x0E)
    return (date_word << 16) | time_word, (cdate << 24) | (ctime << 8) | tenths, adate


def all_slots(vol, cluster=None, path=""):
    """(path, entry) of every live slot of the volume, "." and ".." and the label included."""
    if cluster is None:
        cluster = vol.dir_cluster("")
    for e in vol.entries_at(cluster):
        name = path + e.short_name
        yield name, e
        if e.attr & fatimage.ATTR_DIRECTORY and e.short_name not in (".", ".."):
            yield from all_slots(vol, e.cluster, name + "/")


def later_than(vol, stamp):
    """The stamps of the volume that are later than `stamp` (a packed DOS value)."""
    limit = stamps(fatimage.raw_entry(b"X" * 11, 0, stamp))
    return ["%s: %s" % (name, which)
            for name, e in all_slots(vol)
            for which, value, most in zip(("write", "creation", "access"), stamps(e.raw), limit)
            if value > most]


def build(image, tree):
    """mkfs.fat --invariant with a label, then mcopy -s -m of the tree, at the clock of the moment."""
    if image.exists():
        image.unlink()
    subprocess.run(["mkfs.fat", "--invariant", "-n", "REPRO", "-C", "-F", "16", str(image), "16384"],
                   check=True, capture_output=True)
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1", TZ="UTC")
    env.pop("SOURCE_DATE_EPOCH", None)
    names = sorted(p.name for p in tree.iterdir())
    subprocess.run(["mcopy", "-s", "-m", "-i", str(image)] + [str(tree / n) for n in names] + ["::/"],
                   check=True, env=env, capture_output=True)


def clamp(image, *extra):
    return fatimage.run_kronset(["--image", str(image), "--recursive", "--all-stamps", "--clamp", *extra],
                                ["*.*"], env={"SOURCE_DATE_EPOCH": str(EPOCH)})


OLD_FILES = {"OLD.TXT": datetime.datetime(1995, 5, 5, 5, 5, 6),
             "DOC/INDEX.HTM": datetime.datetime(1999, 12, 31, 23, 59, 58)}
NEW_FILES = ["NEW.TXT", "DOC/DEEP/NOTE.TXT", "BIN/TOOL.EXE"]


class Recipe(unittest.TestCase):
    def test_two_builds_at_different_clocks_become_identical(self):
        with fatimage.TempDir() as tmp:
            tree = tmp / "tree"
            for name in list(OLD_FILES) + NEW_FILES:
                (tree / name).parent.mkdir(parents=True, exist_ok=True)
                (tree / name).write_bytes(name.encode())
            for name, when in OLD_FILES.items():
                seconds = when.replace(tzinfo=datetime.timezone.utc).timestamp()
                os.utime(tree / name, (seconds, seconds))
            first, second = tmp / "first.img", tmp / "second.img"
            build(first, tree)
            time.sleep(2.1)   # another clock: directories, creation and access fields differ
            for name in NEW_FILES:
                os.utime(tree / name, (time.time() + 86400 * 400,) * 2)
            build(second, tree)
            self.assertNotEqual(first.read_bytes(), second.read_bytes())
            for image in (first, second):
                run = clamp(image)
                self.assertEqual(run.code, 0, run)
                self.assertIn("Datei REPRO okay.", run.lines)
                self.assertIn("Verzeichnis DOC\\DEEP okay.", run.lines)
                self.assertTrue(all(line.endswith(" okay.") for line in run.lines), run.lines)
                vol = fatimage.Volume(image)
                vol.fsck()
                self.assertEqual(later_than(vol, EPOCH_STAMP), [])
                for name, when in OLD_FILES.items():
                    self.assertEqual(vol.entry(name).stamp, fatimage.pack(when), name)
                for name in NEW_FILES + ["DOC", "DOC/DEEP/.", "DOC/DEEP/..", "REPRO"]:
                    self.assertEqual(vol.entry(name).stamp, EPOCH_STAMP, name)
            self.assertEqual(first.read_bytes(), second.read_bytes())
            # Again: nothing is later, so nothing is written (the file's time stays too).
            before, mtime = fatimage.Volume(first).snapshot(), first.stat().st_mtime_ns
            run = clamp(first)
            self.assertEqual(run.code, 0, run)
            self.assertEqual(fatimage.Volume(first).snapshot(), before)
            self.assertEqual(first.stat().st_mtime_ns, mtime)

    def test_readme_recipe_as_printed(self):
        section = README.read_text().split("## Reproducible images", 1)[1].split("\n## ", 1)[0]
        blocks = re.findall(r"\n\n((?:    \S.*\n)+)", section)
        recipe = blocks[0].replace("\n    ", "\n").lstrip()
        self.assertEqual(len(recipe.splitlines()), 3, recipe)
        self.assertIn("--clamp", recipe)
        epoch = int(re.search(r"SOURCE_DATE_EPOCH=(\d+)", recipe).group(1))
        limit = fatimage.pack(datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc))
        sorted_copy = re.findall(r"\n\n((?:      .*\n)+)", section)[0].replace("\n      ", "\n").lstrip()
        with fatimage.TempDir() as tmp:
            env = dict(os.environ, PATH=os.path.dirname(os.path.abspath(fatimage.KRONSET)) + ":" +
                       os.environ["PATH"])
            for variable in ("TZ", "SOURCE_DATE_EPOCH", "MTOOLS_SKIP_CHECK"):
                env.pop(variable, None)
            # The recipe; then its line 2 replaced by the sorted copy, on trees made in two orders.
            files = {"tree/README.TXT": b"readme", "tree/boot/efi/grubx64.efi": b"loader",
                     "tree/boot/Shell.efi": b"shell", "tree/a/b/c.txt": b"c"}
            images = []
            for k, (copying, order) in enumerate([(None, 1), (sorted_copy, 1), (sorted_copy, -1)]):
                work = tmp / ("build%d" % k)
                for name in sorted(files)[::order]:
                    (work / name).parent.mkdir(parents=True, exist_ok=True)
                    (work / name).write_bytes(files[name])
                os.utime(work / "tree/README.TXT", (700000000, 700000000))
                lines = recipe.splitlines()
                script = recipe if copying is None else "\n".join([lines[0], copying, lines[2]])
                result = subprocess.run(["bash", "-e", "-c", script], cwd=work, env=env, capture_output=True)
                self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
                vol = fatimage.Volume(work / "esp.img")
                vol.fsck()
                self.assertEqual(later_than(vol, limit), [])
                self.assertEqual(vol.entry("README.TXT").stamp,
                                 fatimage.pack(datetime.datetime(1992, 3, 7, 20, 26, 40)))
                self.assertEqual(vol.entry("BOOT/EFI/GRUBX64.EFI").stamp, limit)
                self.assertEqual(vol.get("A/B/C.TXT"), b"c")
                images.append(vol.snapshot())
            self.assertEqual(images[1], images[2])


S = datetime.datetime(2000, 1, 1, 12, 0, 0)
STAMP = fatimage.pack(S)
BEFORE = fatimage.pack(S - datetime.timedelta(days=400))
AFTER = fatimage.pack(S + datetime.timedelta(seconds=2))
DAY = 1 << 16                                        # one day in the date word (not at a month's end)

# name: (write, (10 ms byte, creation), access date) before the run; the fields that the run must
# change are the ones later than S (creation with 10 ms byte 0, access S's date).
FIELDS = {
    "ALLOLD": (BEFORE, (0, BEFORE), BEFORE >> 16),
    "WRITE": (AFTER, (0, BEFORE), BEFORE >> 16),
    "SAME": (STAMP, (0, STAMP), STAMP >> 16),
    "TENTHS": (BEFORE, (1, STAMP), STAMP >> 16),        # 10 ms after S: later
    "CREATE": (BEFORE, (0, AFTER), BEFORE >> 16),
    "ACCESS": (STAMP, (199, BEFORE), (STAMP + DAY) >> 16),
    "ALLNEW": (AFTER + DAY, (150, AFTER), (AFTER + DAY) >> 16),
}
RANGES = {"write": (0x16, 0x1A), "creation": (0x0D, 0x12), "access": (0x12, 0x14)}


def set_fields(vol, entry, fields):
    write, (tenths, creation), access = fields
    vol.write(entry.offset + 0x0D, bytes([tenths]) + struct.pack("<HHH", creation & 0xFFFF, creation >> 16,
                                                                   access))
    vol.write(entry.offset + 0x16, struct.pack("<HH", write & 0xFFFF, write >> 16))


def expected(fields, all_stamps):
    write, (tenths, creation), access = fields
    later = {"write": write > STAMP}
    if all_stamps:
        later["creation"] = (creation, tenths) > (STAMP, 0)
        later["access"] = access > STAMP >> 16
    want = (min(write, STAMP),
            (0, STAMP) if later.get("creation") else (tenths, creation),
            STAMP >> 16 if later.get("access") else access)
    return want, [k for k, v in later.items() if v]


def on_terminal(args):
    """Runs kronset with its output on a terminal: the lines are not held, a file's stamp is
    written at its close."""
    master, slave = pty.openpty()
    tty.setraw(slave)
    p = subprocess.Popen(args, stdout=slave, stderr=subprocess.DEVNULL, env=dict(os.environ, TZ="UTC"))
    os.close(slave)
    while True:
        try:
            if not os.read(master, 4096):
                break
        except OSError:
            break
    os.close(master)
    return p.wait(timeout=60)


class FieldByField(unittest.TestCase):
    def make(self, path):
        vol = fatimage.make_volume(path, 32)
        names = sorted(FIELDS)
        fatimage.add_empty_files(vol, "", [n[:7] + ".TXT" for n in names], BEFORE)
        fatimage.add_directories(vol, "", [n[:7] + "D" for n in names], BEFORE)
        for n in names:
            set_fields(vol, vol.entry(n[:7] + ".TXT"), FIELDS[n])
            set_fields(vol, vol.entry(n[:7] + "D"), FIELDS[n])
        return vol

    def check(self, vol, before, all_stamps):
        allowed = []
        for n, fields in FIELDS.items():
            for name in (n[:7] + ".TXT", n[:7] + "D"):
                e = vol.entry(name)
                want, changed = expected(fields, all_stamps)
                got = (e.stamp, (e.raw[0x0D], struct.unpack_from("<I", e.raw, 0x0E)[0]),
                       struct.unpack_from("<H", e.raw, 0x12)[0])
                self.assertEqual(got, want, name)
                allowed += [(e.offset + RANGES[k][0], e.offset + RANGES[k][1]) for k in changed]
        for start, end in fatimage.changed_ranges(before, vol.snapshot()):
            self.assertTrue(any(lo <= start and end <= hi for lo, hi in allowed), (hex(start), hex(end)))

    def test_each_stamp_judged_on_its_own(self):
        with fatimage.TempDir() as tmp:
            for all_stamps in (True, False):
                with self.subTest(all_stamps=all_stamps):
                    vol = self.make(tmp / "fields.img")
                    before = vol.snapshot()
                    host = ["--image", str(vol.path), "--clamp"] + (["--all-stamps"] if all_stamps else [])
                    run = fatimage.run_kronset(host, ["/g1.1.2000", "/v12.00.00", "*.*"])
                    self.assertEqual(run.code, 0, run)
                    self.assertEqual(len(run.lines), 2 * len(FIELDS))
                    self.assertTrue(all(line.endswith(" okay.") for line in run.lines), run.lines)
                    self.check(vol, before, all_stamps)
                    vol.fsck()
                    # The same run with its lines on a terminal: each file's stamp at its close.
                    held = vol.snapshot()
                    vol = self.make(tmp / "fields.img")
                    code = on_terminal([fatimage.KRONSET] + host + ["/g1.1.2000", "/v12.00.00", "*.*"])
                    self.assertEqual(code, 0)
                    self.assertEqual(vol.snapshot(), held)


class HostFolder(unittest.TestCase):
    def test_modification_and_access_times(self):
        epoch_ns = EPOCH * 10**9
        # name: (access, modification) in ns; what the run leaves
        cases = {
            "old.txt": ((epoch_ns - 5 * 10**9 + 123, epoch_ns - 10**9 + 456), None),
            "new.txt": ((epoch_ns + 10**12, epoch_ns + 10**12 + 7), (epoch_ns, epoch_ns)),
            "at.txt": ((epoch_ns, epoch_ns), None),
            "half.txt": ((epoch_ns - 10**9, epoch_ns + 5 * 10**8), (epoch_ns - 10**9, epoch_ns)),
            "atime.txt": ((epoch_ns + 1, epoch_ns - 2 * 10**9), (epoch_ns, epoch_ns - 2 * 10**9)),
        }
        with fatimage.TempDir() as tmp:
            for all_stamps in (True, False):
                with self.subTest(all_stamps=all_stamps):
                    folder = tmp / ("folder%d" % all_stamps)
                    folder.mkdir()
                    for name, (times, _) in cases.items():
                        (folder / name).write_bytes(b"x")
                        os.utime(folder / name, ns=times)
                    host = ["--drive", "C:=%s" % folder, "--clamp"] + (["--all-stamps"] if all_stamps else [])
                    run = fatimage.run_kronset(host, ["*.*"], env={"SOURCE_DATE_EPOCH": str(EPOCH)})
                    self.assertEqual(run.code, 0, run)
                    self.assertEqual(len(run.lines), len(cases))
                    for name, (times, after) in cases.items():
                        st = os.stat(folder / name)
                        want = after or times
                        if not all_stamps:
                            want = (times[0], min(times[1], epoch_ns))
                        self.assertEqual((st.st_atime_ns, st.st_mtime_ns), want, name)


if __name__ == "__main__":
    unittest.main()
