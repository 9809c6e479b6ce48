"""The right bytes of the right entry, on volumes that look lived-in, checked from outside: only
the time and date words of the entries a run reports change, fsck.fat -n stays clean.

- Twin entries: a directory entry beyond its directory's first cluster, with a twin (same name,
  attribute, stamp and size, made within one two-second tick) in the cluster that follows the
  first one on the disk. The entry is found by following the directory's chain, so the twin is
  never taken for it.
- Fragmented directories: entries in the second and third cluster of a directory whose clusters
  do not follow each other, in DOS and UNIX mode.
- Broken chains: a directory whose chain runs in a circle or leaves the volume reports its
  entries as not found and nothing is written. (A chain that breaks between the search and the
  rewrite gives error 23: tests/host/fault_plan_test.cpp.)
- Found names holding "\\", "/", ":" or a control byte are never opened as a path: such an entry is
  rewritten by sector, exactly that one, and a file that the name would point at (in another
  directory, or on a host folder mapped beside the image) keeps its stamp.
- mtools, which takes no lock, adds and deletes files beside directory stamping: nothing it did
  is undone, fsck.fat -n is clean after every round. KRONSET_RACE_ROUNDS sets the number of
  rounds (default 100, about two seconds).
"""

import datetime
import os
import pathlib
import subprocess
import unittest

# mtools stamps what it makes with this time: twins get one identical stamp.
os.environ["SOURCE_DATE_EPOCH"] = "915148800"

import fatimage  # noqa: E402

STAMP_ARGS = ["/g1.1.2000", "/v12.00.00"]
STAMP = fatimage.pack(datetime.datetime(2000, 1, 1, 12, 0, 0))
OLD = datetime.datetime(1999, 5, 6, 7, 8, 10)
RACE_ROUNDS = int(os.environ.get("KRONSET_RACE_ROUNDS", "100"))


def setUpModule():
    global TMP, TMPDIR
    TMP = fatimage.TempDir()
    TMPDIR = TMP.__enter__()


def tearDownModule():
    TMP.__exit__(None, None, None)


def small_cluster_volume(name, fat):
    return fatimage.make_volume(TMPDIR / name, fat, cluster_sectors=1)


def stamp_and_check(test, vol, args, lines, stamped, fsck=True):
    before = vol.snapshot()
    run = fatimage.run_kronset(["--image", vol.spec], STAMP_ARGS + args)
    test.assertEqual((run.code, run.lines, run.stderr), (0, lines, ""))
    test.assertEqual(fatimage.stamp_problems(vol, before, stamped, STAMP), [])
    if fsck:
        vol.fsck()


class TwinEntries(unittest.TestCase):
    """A, A\\DATA, more directories, then DATA, in one directory with one-sector clusters: DATA
    is entry 18, in the directory's second cluster; A's cluster follows the directory's first one
    and holds A\\DATA at the same place (entry 2)."""

    def build(self, fat, parent):
        vol = small_cluster_volume("twin%d.img" % fat, fat)
        if parent:
            vol.mkdir(parent)
        at = (parent + "/") if parent else ""
        # DATA becomes entry 18: "." and ".." count in a subdirectory.
        vol.mkdir(at + "A", at + "A/DATA", *[at + "D%02d" % k for k in range(15 if parent else 17)])
        vol.mkdir(at + "DATA")
        entry, twin = vol.entry(at + "DATA"), vol.entry(at + "A/DATA")
        first = vol.dir_cluster(parent)
        self.assertEqual((entry.name11, entry.attr, entry.stamp, entry.size),
                         (twin.name11, twin.attr, twin.stamp, twin.size))
        self.assertEqual(vol.entry(at + "A").cluster, first + 1)
        self.assertEqual(entry.index % 16, twin.index)
        return vol, at

    def test_twins_across_a_cluster_boundary(self):
        cases = [(32, ""), (12, "P"), (16, "P"), (32, "P")]   # the FAT12/16 root is no chain
        for fat, parent in cases:
            with self.subTest(fat=fat, parent=parent or "root"):
                vol, at = self.build(fat, parent)
                stamp_and_check(self, vol, [(at + "DATA").replace("/", "\\")],
                                ["Verzeichnis DATA okay."], [at + "DATA", at + "DATA/.", at + "DATA/.."])
                self.assertNotEqual(vol.entry(at + "A/DATA").stamp, STAMP)


class FragmentedDirectories(unittest.TestCase):
    """FRAG holds 40 child directories, made one by one: each takes the next free cluster, so FRAG
    grows into clusters far from its first. C20 and C35 lie in its second and third cluster, each
    with the children K1 and K2."""

    def build(self, fat):
        vol = small_cluster_volume("frag%d.img" % fat, fat)
        vol.mkdir("FRAG", *["FRAG/C%02d" % k for k in range(40)])
        for name in ["C20", "C35"]:
            vol.mkdir("FRAG/%s/K1" % name, "FRAG/%s/K2" % name)
        chain = vol.chain(vol.dir_cluster("FRAG"))
        self.assertEqual(len(chain), 3)
        self.assertTrue(all(b != a + 1 for a, b in zip(chain, chain[1:])), chain)
        self.assertEqual([vol.entry("FRAG/C%d" % k).index // 16 for k in (20, 35)], [1, 2])
        return vol

    def test_entries_in_the_second_and_third_cluster(self):
        for fat in [12, 16, 32]:
            for unix in [False, True]:
                with self.subTest(fat=fat, unix=unix):
                    vol = self.build(fat)
                    inside = ["K1/..", "K2/.."] if unix else [".."]
                    stamped = [p for d in ["FRAG/C20", "FRAG/C35"]
                               for p in [d, d + "/."] + ["%s/%s" % (d, k) for k in inside]]
                    stamp_and_check(self, vol, (["/u"] if unix else []) + ["FRAG\\C20", "FRAG\\C35"],
                                    ["Verzeichnis C20 okay.", "Verzeichnis C35 okay."], stamped)


class BrokenChains(unittest.TestCase):
    def test_a_chain_in_a_circle_or_out_of_the_volume(self):
        for fat in [12, 16, 32]:
            for what in ["circle", "outside"]:
                with self.subTest(fat=fat, chain=what):
                    vol = small_cluster_volume("broken%d.img" % fat, fat)
                    vol.mkdir("FRAG", *["FRAG/C%02d" % k for k in range(20)])
                    chain = vol.chain(vol.dir_cluster("FRAG"))
                    vol.set_fat_entry(chain[1], chain[0] if what == "circle"
                                      else vol.layout.cluster_count + 2)
                    before = vol.snapshot()
                    run = fatimage.run_kronset(["--image", vol.spec], STAMP_ARGS + ["FRAG\\C19", "FRAG\\C01"])
                    self.assertEqual(run.lines, ["Fehler 154: Konnte Datei FRAG\\C19 nicht finden!?",
                                                 "Fehler 154: Konnte Datei FRAG\\C01 nicht finden!?"])
                    self.assertIn("damaged file system", run.stderr)
                    self.assertEqual(fatimage.changed_ranges(before, vol.snapshot()), [])


class FoundNamesThatAreNoPaths(unittest.TestCase):
    """The root holds entries named SUB\\V.TXT, D:VICTIM.TXT, A/B.TXT and ^ACTRL.TXT (bytes DOS
    never writes); \\SUB\\V.TXT is a real file, and drive D: maps a host folder that holds
    VICTIM.TXT and a folder A with B.TXT."""

    HOSTILE = [b"SUB\\V   TXT", b"D:VICTIMTXT", b"A/B     TXT", b"\x01CTRL   TXT"]

    def test_hostile_names_stamp_exactly_their_own_entries(self):
        vol = fatimage.make_volume(TMPDIR / "names.img", 16)
        vol.mkdir("SUB", "A")
        vol.put("SUB/V.TXT", b"v", stamp=OLD)
        vol.put("A/B.TXT", b"b", stamp=OLD)
        vol.put("PLAIN.TXT", b"p", stamp=OLD)
        lay = vol.layout
        free = [e.index for e in vol.slots("") if e.is_end][0]
        for k, name11 in enumerate(self.HOSTILE):
            vol.write(lay.root_start * lay.bytes_per_sector + (free + k) * 32,
                      fatimage.raw_entry(name11, fatimage.ATTR_ARCHIVE, fatimage.pack(OLD)))
        folder = TMPDIR / "folder"
        (folder / "A").mkdir(parents=True)
        old = OLD.replace(tzinfo=datetime.timezone.utc).timestamp()
        for path in [folder / "VICTIM.TXT", folder / "A" / "B.TXT", folder / "V.TXT"]:
            path.write_bytes(b"x")
            os.utime(path, (old, old))
        folder_before = {p: p.stat().st_mtime for p in folder.rglob("*")}

        before = vol.snapshot()
        run = fatimage.run_kronset(["--drive", "C:=" + vol.spec, "--drive", "D:=" + str(folder),
                                    "--cd", "C:\\"], STAMP_ARGS + ["*.TXT"])
        self.assertEqual((run.code, run.stderr), (0, ""))
        self.assertEqual(run.lines, ["Datei PLAIN.TXT okay.", "Datei SUB\\V.TXT okay.",
                                     "Datei D:VICTIM.TXT okay.", "Datei A/B.TXT okay.",
                                     "Datei \x01CTRL.TXT okay."])
        stamped = [e for e in vol.entries("") if e.name11 in self.HOSTILE or e.short_name == "PLAIN.TXT"]
        self.assertEqual(len(stamped), 5)
        self.assertEqual([e.stamp for e in stamped], [STAMP] * 5)
        self.assertEqual(fatimage.stray_ranges(fatimage.changed_ranges(before, vol.snapshot()), stamped), [])
        self.assertEqual(vol.entry("SUB/V.TXT").stamp, fatimage.pack(OLD))
        self.assertEqual(vol.entry("A/B.TXT").stamp, fatimage.pack(OLD))
        self.assertEqual({p: p.stat().st_mtime for p in folder.rglob("*")}, folder_before)

    def test_a_child_directory_whose_name_is_a_path_is_left_alone_in_unix_mode(self):
        # PARENT holds K (holding X) and a directory whose name is "K\X": its ".." must not be
        # looked for through the path PARENT\K\X, where X's ".." (which refers to K) would be.
        vol = fatimage.make_volume(TMPDIR / "child.img", 16)
        vol.mkdir("PARENT", "PARENT/K", "PARENT/K/X", "PARENT/Q")
        q = vol.entry("PARENT/Q")
        vol.write(q.offset - vol.offset, b"K\\X        ")
        before = vol.snapshot()
        run = fatimage.run_kronset(["--image", vol.spec], STAMP_ARGS + ["/u", "PARENT"])
        # The line names the ".." that was left.
        self.assertEqual((run.code, run.lines, run.stderr),
                         (1, ["Verzeichnis PARENT okay.", "Fehler 3 bei Verzeichnis PARENT\\K\\X\\..!"], ""))
        self.assertEqual(fatimage.stamp_problems(
            vol, before, ["PARENT", "PARENT/.", "PARENT/K/.."], STAMP), [])


class MtoolsBeside(unittest.TestCase):
    """RACE holds directories and files in turn, so that every directory sector holds both. Each
    round mtools deletes 4 files and adds 4 (which take the freed slots), without a lock, while
    kronset stamps the directories, run after run until mtools is done. Afterwards RACE holds
    exactly what mtools left, and fsck.fat -n is clean."""

    def test_mtools_adds_and_deletes_beside_directory_stamping(self):
        vol = small_cluster_volume("race.img", 16)
        vol.mkdir("RACE")
        dirs, files = [], []
        old = fatimage.pack(OLD)
        for k in range(24):
            dirs.append("D%02d" % k)
            files.append("F%02d.TXT" % k)
            fatimage.add_directories(vol, "RACE", [dirs[-1]], old)
            fatimage.add_empty_files(vol, "RACE", [files[-1]], old)
        vol.fsck()
        source = TMPDIR / "new.txt"
        source.write_bytes(b"new data")
        env = dict(os.environ, TZ="UTC", MTOOLS_SKIP_CHECK="1")
        for round_number in range(RACE_ROUNDS):
            deleted, files = files[:4], files[4:]
            added = ["N%03d%d.TXT" % (round_number, k) for k in range(4)]
            files += added
            script = "".join("mdel -i %s ::/RACE/%s && mcopy -i %s %s ::/RACE/%s && " %
                             (vol.path, d, vol.path, source, a) for d, a in zip(deleted, added))
            mtools = subprocess.Popen(["sh", "-c", script + "true"], env=env,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            runs = 0
            while runs == 0 or mtools.poll() is None:
                run = fatimage.run_kronset(["--image", vol.spec], STAMP_ARGS + ["RACE\\D*"])
                runs += 1
                self.assertEqual((run.code, run.stderr), (0, ""))
                # An entry whose sector mtools rewrote since the search may be refused: error 0.
                for line in run.lines:
                    self.assertRegex(line, r"^(Verzeichnis D\d\d okay\.|Fehler 0 bei Verzeichnis D\d\d!)$")
            out, err = mtools.communicate(timeout=120)
            self.assertEqual((mtools.returncode, err), (0, b""))
            names = {e.short_name for e in vol.entries("RACE")}
            self.assertEqual(names, set(files) | set(dirs) | {".", ".."}, "round %d" % round_number)
            vol.fsck()


if __name__ == "__main__":
    unittest.main()
