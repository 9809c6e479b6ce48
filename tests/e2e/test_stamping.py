"""Stamping through the real binary on real images, checked from outside: the lines byte for byte,
the stamps read back from the image, fsck.fat -n clean, and no byte changed anywhere but in the
time and date words of the entries that the run was to stamp.

The volumes cover the three ways to the sectors: the classic INT 25h/26h form (FAT12, FAT16 and a
FAT16 partition of an MBR disk), the packet form after DOS refuses the classic one on a FAT16
volume of more than 65535 sectors, and AX=7305h on FAT32. On the last two the directory SUB lies
beyond sector 65535, and on FAT32 beyond cluster 65535; a second FAT32 volume has its root
directory there."""

import datetime
import unittest

import fatimage

STAMP_ARGS = ["/g1.1.2000", "/v12.00.00"]
STAMP = fatimage.pack(datetime.datetime(2000, 1, 1, 12, 0, 0))
OLD = datetime.datetime(1999, 5, 6, 7, 8, 10)


def populate(vol):
    """Root: the label KRONSET, A.TXT, B.TXT, C.TXT (three different stamps), README, SUB,
    OLD.DIR (a directory) and LONGDI~1 ("Long Directory"). SUB: KID1 (holding DEEP.TXT), KID2 and
    FILE.TXT, in this order after "." and ".."."""
    vol.label("KRONSET")
    for k, name in enumerate(["A.TXT", "B.TXT", "C.TXT"]):
        vol.put(name, name.encode(), stamp=OLD + datetime.timedelta(days=k))
    vol.put("README", b"read me", stamp=OLD)
    vol.mkdir("SUB", "SUB/KID1", "SUB/KID2", "OLD.DIR", "Long Directory")
    vol.put("SUB/FILE.TXT", b"file", stamp=OLD)
    vol.put("SUB/KID1/DEEP.TXT", b"deep", stamp=OLD)
    return vol


def fat32_root_above_65535(path):
    vol = fatimage.make_volume(path, 32)
    vol.move_root([70000])
    return vol


def setUpModule():
    global TMP, TMPDIR, VOLUMES
    TMP = fatimage.TempDir()
    TMPDIR = TMP.__enter__()
    VOLUMES = {
        "fat12": fatimage.make_floppy(TMPDIR / "f12.img"),
        "fat16": fatimage.make_volume(TMPDIR / "f16.img", 16),
        "fat16 over 65535 sectors": fatimage.make_volume(TMPDIR / "f16l.img", 16, size_kb=40960,
                                                         cluster_sectors=8),
        "fat32": fatimage.make_volume(TMPDIR / "f32.img", 32),
        "fat32 root at cluster 70000": fat32_root_above_65535(TMPDIR / "f32r.img"),
        "mbr partition": fatimage.make_disk(TMPDIR / "mbr.img", [dict(size_kb=1024),
                                                                 dict(size_kb=20480, fat=16)])[1],
    }
    for vol in VOLUMES.values():
        populate(vol)
    # SUB beyond sector 65535, where only full 32-bit sector numbers reach it (and on FAT32 at a
    # cluster whose number needs the high word).
    VOLUMES["fat16 over 65535 sectors"].move_directory("SUB", [9000])
    VOLUMES["fat32"].move_directory("SUB", [80000])
    for vol in VOLUMES.values():
        vol.fsck()


def tearDownModule():
    TMP.__exit__(None, None, None)


def lines_bytes(lines):
    return b"".join(line.encode("cp437") + b"\r\n" for line in lines)


class Stamping(unittest.TestCase):
    def stamp(self, kind, args, host=(), user=None):
        """Runs kronset on a fresh copy of a volume: (run, the copy, its bytes before)."""
        vol = fatimage.copy(VOLUMES[kind], TMPDIR / "work.img")
        before = vol.snapshot()
        run = fatimage.run_kronset(list(host) + ["--image", vol.spec], args, user=user)
        return run, vol, before

    def check(self, kind, args, lines, stamped, host=()):
        run, vol, before = self.stamp(kind, args, host)
        # Exit code 1 on Linux when a line reports a failure (DOS keeps 0).
        code = 1 if any(line.startswith("Fehler ") for line in lines) else 0
        self.assertEqual((run.code, run.stdout, run.stderr), (code, lines_bytes(lines), ""))
        self.assertEqual(fatimage.stamp_problems(vol, before, stamped, STAMP), [])
        vol.fsck()

    def test_volume_layouts(self):
        for kind, sectors in [("fat16", 32768), ("fat16 over 65535 sectors", 81920), ("fat32", 98304)]:
            self.assertEqual(VOLUMES[kind].layout.total_sectors, sectors)
        for kind in ["fat16 over 65535 sectors", "fat32"]:
            vol = VOLUMES[kind]
            self.assertGreater(vol.cluster_offset(vol.dir_cluster("SUB")) // 512, 0xFFFF)
        self.assertEqual(VOLUMES["fat32"].dir_cluster("SUB"), 80000)
        self.assertEqual(VOLUMES["fat32 root at cluster 70000"].layout.root_cluster, 70000)

    def test_files_and_a_directory(self):
        for kind in VOLUMES:
            with self.subTest(kind=kind):
                self.check(kind, STAMP_ARGS + ["*.TXT", "SUB"],
                           ["Datei A.TXT okay.", "Datei B.TXT okay.", "Datei C.TXT okay.",
                            "Verzeichnis SUB okay."],
                           ["A.TXT", "B.TXT", "C.TXT", "SUB", "SUB/.", "SUB/.."])

    def test_targets(self):
        cases = [  # (what, host options, arguments, lines, entries stamped)
            ("a file by handle", [], ["README"], ["Datei README okay."], ["README"]),
            ("lower case with a path", [], ["sub\\file.txt"], ["Datei FILE.TXT okay."],
             ["SUB/FILE.TXT"]),
            ("the label: no handle, the sector method", [], ["KRONSET"], ["Datei KRONSET okay."],
             ["KRONSET"]),
            ("DOS mode", [], ["SUB"], ["Verzeichnis SUB okay."], ["SUB", "SUB/.", "SUB/.."]),
            ("UNIX mode", [], ["/u", "SUB"], ["Verzeichnis SUB okay."],
             ["SUB", "SUB/.", "SUB/KID1/..", "SUB/KID2/.."]),
            ("UNIX mode, no child directory", [], ["/u", "SUB\\KID1"], ["Verzeichnis KID1 okay."],
             ["SUB/KID1", "SUB/KID1/."]),
            ("/u twice", [], ["/u", "/U", "sub"], ["Verzeichnis SUB okay."],
             ["SUB", "SUB/.", "SUB/.."]),
            ("a long-named directory by its short name", [], ["LONGDI~1"],
             ["Verzeichnis LONGDI~1 okay."], ["LONGDI~1", "LONGDI~1/.", "LONGDI~1/.."]),
            # "." is the current directory by its own entry in its parent, as the DOS kernels find it.
            ('"." in a subdirectory', ["--cd", "C:\\SUB"], ["."], ["Verzeichnis SUB okay."],
             ["SUB", "SUB/.", "SUB/.."]),
            ('"." in a recursive run', ["--cd", "C:\\SUB", "--recursive"], ["."], ["Verzeichnis SUB okay."],
             ["SUB", "SUB/.", "SUB/.."]),
            # A wildcard's directory is listed by its found name: OLD.DIR\*.*.
            ("a wildcard matching a directory", [], ["*.DIR"], ["Verzeichnis OLD.DIR okay."],
             ["OLD.DIR", "OLD.DIR/.", "OLD.DIR/.."]),
            ("files and directories in search order", [], ["SUB\\*.*"],
             ["Verzeichnis . okay.", "Verzeichnis .. okay.", "Verzeichnis KID1 okay.",
              "Verzeichnis KID2 okay.", "Datei FILE.TXT okay."],
             ["SUB/.", "SUB/..", "SUB/KID1", "SUB/KID1/.", "SUB/KID1/..", "SUB/KID2", "SUB/KID2/.",
              "SUB/KID2/..", "SUB/FILE.TXT"]),
            ("a path through \"..\"", [], ["SUB\\KID1\\..\\..\\OLD.DIR"], ["Verzeichnis OLD.DIR okay."],
             ["OLD.DIR", "OLD.DIR/.", "OLD.DIR/.."]),
            # The label counts as a file; each directory is listed by its found name.
            ("everything in the root", [], ["*.*"],
             ["Datei KRONSET okay.", "Datei A.TXT okay.", "Datei B.TXT okay.", "Datei C.TXT okay.",
              "Datei README okay.", "Verzeichnis SUB okay.", "Verzeichnis OLD.DIR okay.",
              "Verzeichnis LONGDI~1 okay."],
             ["KRONSET", "A.TXT", "B.TXT", "C.TXT", "README", "SUB", "SUB/.", "SUB/..", "OLD.DIR",
              "OLD.DIR/.", "OLD.DIR/..", "LONGDI~1", "LONGDI~1/.", "LONGDI~1/.."]),
            ("no match", [], ["NOSUCH.TXT", "SUB\\*.XYZ", "NOSUCH\\A.TXT"],
             ["Fehler 2: Konnte Datei NOSUCH.TXT nicht finden!?",
              "Fehler 18: Konnte Datei SUB\\*.XYZ nicht finden!?",
              "Fehler 3: Konnte Datei NOSUCH\\A.TXT nicht finden!?"], []),
        ]
        for kind in VOLUMES:
            for what, host, args, lines, stamped in cases:
                with self.subTest(kind=kind, case=what):
                    self.check(kind, STAMP_ARGS + args, lines, stamped, host)

    def test_three_drives_in_one_run(self):
        # Each argument asks for its own drive's geometry afresh: classic form (A:), packet form
        # after 0207h (C:) and AX=7305h (D:) alternate, and each image gets only its own stamps.
        kinds = {"A": "fat12", "C": "fat16 over 65535 sectors", "D": "fat32"}
        vols = {letter: fatimage.copy(VOLUMES[kind], TMPDIR / ("drive-%s.img" % letter))
                for letter, kind in kinds.items()}
        before = {letter: vol.snapshot() for letter, vol in vols.items()}
        host = [arg for letter, vol in vols.items()
                for arg in ["--drive", "%s:=%s" % (letter, vol.spec)]]
        run = fatimage.run_kronset(host, STAMP_ARGS + [
            "C:SUB", "A:SUB", "D:SUB", "A:README", "d:\\sub\\file.txt", "C:OLD.DIR", "A:OLD.DIR"])
        self.assertEqual((run.code, run.lines), (0, [
            "Verzeichnis SUB okay.", "Verzeichnis SUB okay.", "Verzeichnis SUB okay.",
            "Datei README okay.", "Datei FILE.TXT okay.", "Verzeichnis OLD.DIR okay.",
            "Verzeichnis OLD.DIR okay."]))
        directory = ["SUB", "SUB/.", "SUB/..", "OLD.DIR", "OLD.DIR/.", "OLD.DIR/.."]
        stamped = {"A": directory + ["README"], "C": directory, "D": directory[:3] + ["SUB/FILE.TXT"]}
        for letter, vol in vols.items():
            with self.subTest(drive=letter):
                self.assertEqual(
                    fatimage.stamp_problems(vol, before[letter], stamped[letter], STAMP), [])
                vol.fsck()

    def test_names_beginning_with_e5h(self):
        # The disk holds 05h where the name has E5h ("σ"): the handle method finds the file by its
        # name, while the entry rewrite's byte comparison differs, so the directory is left alone.
        vol = fatimage.copy(VOLUMES["fat12"], TMPDIR / "e5.img")
        vol.mkdir("XDIR")
        vol.put("XFILE.TXT", b"x", stamp=OLD)
        for name in ["XDIR", "XFILE.TXT"]:
            vol.write(vol.entry(name).offset - vol.offset, b"\x05")
        before = vol.snapshot()
        run = fatimage.run_kronset(["--image", vol.spec], STAMP_ARGS + ["σDIR", "σfile.txt"])
        self.assertEqual(run.lines, ["Fehler 0 bei Verzeichnis σDIR!", "Datei σFILE.TXT okay."])
        self.assertEqual(fatimage.stamp_problems(vol, before, ["σFILE.TXT"], STAMP), [])
        vol.fsck()

    def test_write_protected_image(self):
        # The handle method's close cannot write, and the sector write is refused: code 0 + 19.
        for number, kind in enumerate(VOLUMES):
            with self.subTest(kind=kind):
                vol = fatimage.copy(VOLUMES[kind], TMPDIR / ("ro%d.img" % number))
                user = fatimage.write_protect(vol)
                before = vol.snapshot()
                run = fatimage.run_kronset(["--image", vol.spec],
                                           STAMP_ARGS + ["A.TXT", "SUB", "KRONSET"], user=user)
                self.assertEqual((run.code, run.lines), (1, [
                    "Fehler 19 bei Datei A.TXT!", "Fehler 19 bei Verzeichnis SUB!",
                    "Fehler 19 bei Datei KRONSET!"]))
                self.assertEqual(fatimage.changed_ranges(before, vol.snapshot()), [])


class LargeSectors(unittest.TestCase):
    """Logical sectors of 1024, 2048 and 4096 bytes (EFI partitions on 4K-native disks are made
    so): the parameter blocks, sector numbers and transfers come in 512-byte units, through the
    classic block (FAT12/16) and through the extended one (FAT32), and directories get their
    stamps as on any volume."""

    @classmethod
    def setUpClass(cls):
        cls.volumes = {}
        for fat, sector_size, size_kb in [(12, 1024, 1440), (32, 1024, 67584), (16, 2048, 32768),
                                          (16, 4096, 65536), (32, 4096, 300 * 1024)]:
            vol = fatimage.make_volume(TMPDIR / ("k%d-%d.img" % (fat, sector_size)), fat, size_kb=size_kb,
                                       sector_size=sector_size, cluster_sectors=1)
            for name in ["A.TXT", "B.TXT"]:
                vol.put(name, b"x", stamp=OLD)
            vol.mkdir("SUB", "SUB2", "SUB/KID")
            cls.volumes[(fat, sector_size)] = vol

    def test_directories_and_files(self):
        for (fat, sector_size), vol in self.volumes.items():
            with self.subTest(fat=fat, sector_size=sector_size):
                self.assertEqual(vol.layout.bytes_per_sector, sector_size)
                before = vol.snapshot()
                run = fatimage.run_kronset(["--drive", "A:=" + vol.spec],
                                           STAMP_ARGS + ["A:S*", "A:SUB", "/u", "A:SUB", "A:*.TXT"])
                self.assertEqual((run.code, run.lines, run.stderr), (0, [
                    "Verzeichnis SUB okay.", "Verzeichnis SUB2 okay.", "Verzeichnis SUB okay.",
                    "Verzeichnis SUB okay.", "Datei A.TXT okay.", "Datei B.TXT okay."], ""))
                self.assertEqual(fatimage.stamp_problems(vol, before, [
                    "SUB", "SUB2", "SUB/.", "SUB/..", "SUB2/.", "SUB2/..", "SUB/KID/..", "A.TXT", "B.TXT"],
                    STAMP), [])
                vol.fsck()

    def test_write_protected_image(self):
        # The handle method's close cannot write, and the sector write is refused: code 0 + 19.
        vol = fatimage.copy(self.volumes[(16, 4096)], TMPDIR / "k-ro.img")
        user = fatimage.write_protect(vol)
        before = vol.snapshot()
        run = fatimage.run_kronset(["--image", vol.spec], STAMP_ARGS + ["*.TXT", "SUB"], user=user)
        self.assertEqual((run.code, run.lines), (1, [
            "Fehler 19 bei Datei A.TXT!", "Fehler 19 bei Datei B.TXT!", "Fehler 19 bei Verzeichnis SUB!"]))
        self.assertEqual(fatimage.changed_ranges(before, vol.snapshot()), [])


class EntryBeyondTheFirstCluster(unittest.TestCase):
    """The sector of an entry is found by following its directory's cluster chain from the first
    cluster to the one that holds it: right whether the directory's clusters follow each other or
    not. (tests/e2e/test_cluster_chains.py has the twins, deeper chains and broken ones.)"""

    def build(self, fat):
        vol = fatimage.make_volume(TMPDIR / ("c%d.img" % fat), fat, cluster_sectors=1)
        per_cluster = vol.layout.cluster_bytes // 32
        # NEAR: the directory grows into the next cluster before NEAR's own cluster is taken.
        vol.mkdir("NEARBY")
        vol.put_many("NEARBY", ["F%03d.TXT" % i for i in range(per_cluster - 1)])
        vol.mkdir("NEARBY/NEAR")
        # FAR: mtools takes FAR's cluster first, then the one the directory grows into.
        vol.mkdir("FARAWAY")
        vol.put_many("FARAWAY", ["F%03d.TXT" % i for i in range(per_cluster - 2)])
        vol.mkdir("FARAWAY/FAR")
        near, far = vol.chain(vol.dir_cluster("NEARBY")), vol.chain(vol.dir_cluster("FARAWAY"))
        self.assertEqual(near[1], near[0] + 1)
        self.assertNotEqual(far[1], far[0] + 1)
        self.assertGreaterEqual(vol.entry("FARAWAY/FAR").index, per_cluster)
        return vol

    def test_subdirectories(self):
        for fat in [12, 16, 32]:
            with self.subTest(fat=fat):
                vol = self.build(fat)
                before = vol.snapshot()
                run = fatimage.run_kronset(["--image", vol.spec],
                                           STAMP_ARGS + ["NEARBY\\NEAR", "FARAWAY\\FAR"])
                self.assertEqual(run.lines, ["Verzeichnis NEAR okay.", "Verzeichnis FAR okay."])
                self.assertEqual(fatimage.stamp_problems(
                    vol, before, ["NEARBY/NEAR", "NEARBY/NEAR/.", "NEARBY/NEAR/..",
                                  "FARAWAY/FAR", "FARAWAY/FAR/.", "FARAWAY/FAR/.."], STAMP), [])
                vol.fsck()

    def test_later_sectors_of_one_cluster_and_of_the_root(self):
        # FAT16 with 4-sector clusters: an entry in the third sector of its directory's only
        # cluster. FAT12: an entry in the second sector of the root directory.
        for fat, directory in [(16, "SUB"), (12, "")]:
            with self.subTest(fat=fat):
                vol = fatimage.make_volume(TMPDIR / ("s%d.img" % fat), fat, cluster_sectors=4)
                if directory:
                    vol.mkdir(directory)
                vol.put_many(directory, ["F%03d.TXT" % i for i in range(40)])
                vol.mkdir(directory + "/LATE")
                late = (directory + "/LATE").lstrip("/")
                self.assertEqual(vol.entry(late).index, 40 + (2 if directory else 0))
                if directory:
                    self.assertEqual(len(vol.chain(vol.dir_cluster(directory))), 1)
                before = vol.snapshot()
                run = fatimage.run_kronset(["--image", vol.spec], STAMP_ARGS + [late.replace("/", "\\")])
                self.assertEqual(run.lines, ["Verzeichnis LATE okay."])
                self.assertEqual(fatimage.stamp_problems(
                    vol, before, [late, late + "/.", late + "/.."], STAMP), [])
                vol.fsck()

    def test_fat32_root_in_two_pieces(self):
        # The root directory starts at cluster 70000 and goes on at cluster 5000.
        vol = fatimage.make_volume(TMPDIR / "r32.img", 32)
        vol.move_root([70000, 5000])
        vol.mkdir("FIRST")
        vol.put_many("", ["R%03d.TXT" % i for i in range(20)])
        vol.mkdir("SECOND")
        self.assertEqual(vol.entry("SECOND").index, 21)
        before = vol.snapshot()
        run = fatimage.run_kronset(["--image", vol.spec], STAMP_ARGS + ["FIRST", "SECOND", "R019.TXT"])
        self.assertEqual(run.lines, ["Verzeichnis FIRST okay.", "Verzeichnis SECOND okay.",
                                     "Datei R019.TXT okay."])
        self.assertEqual(fatimage.stamp_problems(
            vol, before, ["FIRST", "FIRST/.", "FIRST/..", "SECOND", "SECOND/.", "SECOND/..",
                          "R019.TXT"], STAMP), [])
        vol.fsck()


if __name__ == "__main__":
    unittest.main()
