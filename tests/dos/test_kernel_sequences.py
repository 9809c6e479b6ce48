"""KRONSET.COM on a real DOS kernel (QEMU: MS-DOS 4.00, FreeDOS or Enhanced DR-DOS): sequences of
targets that share directory sectors with each other and with DOS's own later writes. DOS keeps
directory sectors in its buffers; a stamp written past them must survive DOS's next write of the
same sector, and a sector read for a rewrite must see what DOS still held.

One boot per volume kind runs every sequence, each in a directory of its own (S1..S7), so that
no two sequences share a directory sector:
  S1  a directory, then a file in the same directory sector
  S2  a directory, then a file inside it
  S3  file, directory, file
  S4  a directory in UNIX mode with two children, then a file in one child
  S5  a directory, then a later program creates a file in it and one in its parent
  S6  a directory and a file in the third cluster of a directory whose chain is broken up
  S7  a wildcard over names that are no paths ("SUB\\V", a control byte) beside SUB\\V.TXT, and
      over a long name (MS-DOS 4.00 and Enhanced DR-DOS report its slots as matches too)
and on FAT32 also a directory in the root and one whose parent lies above cluster 65,535.
Afterwards the image is read on Linux: every entry a line reported "okay" carries its stamp,
every other byte is unchanged but for what DOS itself wrote (S5's files, the archive bit on
MS-DOS and Enhanced DR-DOS), and fsck.fat -n is clean.

Also: "." names the current directory, a phantom drive (B: on a machine with one floppy drive) never waits for a key, and a
write-protected floppy gives "Fehler 19" lines and stays as it was.
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import realdos  # noqa: E402
from fatimage import ATTR_ARCHIVE, ATTR_DIRECTORY, changed_ranges, stray_ranges  # noqa: E402

KRONSET_COM = os.environ.get("KRONSET_COM", "build/KRONSET.COM")

setUpModule, tearDownModule = realdos.setUpModule, realdos.tearDownModule


def packed(y, mo, d, h, mi, s):
    return (y - 1980) << 25 | mo << 21 | d << 16 | h << 11 | mi << 5 | s // 2


def stamp(n):
    return packed(2000 + n, n, n, n, n, 2 * n)


def option(n, unix=False):
    return "%s/g%d.%d.%d /v%d.%02d.%02d" % ("/u " if unix else "", n, n, 2000 + n, n, n, 2 * n)


# (sequence, options, targets, entries that must carry the sequence's stamp)
SEQUENCES = [
    (1, option(1), ["S1\\DIR", "S1\\A.TXT"], ["S1\\DIR", "S1\\DIR\\.", "S1\\DIR\\..", "S1\\A.TXT"]),
    (2, option(2), ["S2\\DIR", "S2\\DIR\\B.TXT"],
     ["S2\\DIR", "S2\\DIR\\.", "S2\\DIR\\..", "S2\\DIR\\B.TXT"]),
    (3, option(3), ["S3\\A.TXT", "S3\\DIR", "S3\\C.TXT"],
     ["S3\\A.TXT", "S3\\DIR", "S3\\DIR\\.", "S3\\DIR\\..", "S3\\C.TXT"]),
    (4, option(4, unix=True), ["S4\\DIR", "S4\\DIR\\K1\\F.TXT"],
     ["S4\\DIR", "S4\\DIR\\.", "S4\\DIR\\K1\\..", "S4\\DIR\\K2\\..", "S4\\DIR\\K1\\F.TXT"]),
    (5, option(5), ["S5\\DIR"], ["S5\\DIR", "S5\\DIR\\.", "S5\\DIR\\.."]),
    (6, option(6), ["S6\\P\\D", "S6\\P\\Z.TXT"], ["S6\\P\\D", "S6\\P\\D\\.", "S6\\P\\D\\..", "S6\\P\\Z.TXT"]),
]
FAT32_SEQUENCE = (8, option(8), ["RD", "HIGH\\K"],
                  ["RD", "RD\\.", "RD\\..", "HIGH\\K", "HIGH\\K\\.", "HIGH\\K\\.."])
# S7: names that DOS never writes, built byte by byte, beside the entry they would name as a path.
HOSTILE = [b"SUB\\V   TXT", b"\x07BELL   TXT"]


def free_clusters(volume, start, count, step):
    """COUNT free clusters from START on, STEP apart: a chain broken up."""
    found, c = [], start
    while len(found) < count:
        if volume.fat_entry(c) == 0 and volume.fat_entry(c + 1) == 0:
            found.append(c)
            c += step
        else:
            c += 1
    return found


def fill(volume):
    """The sequences' directories; returns the offsets of S7's hostile entries."""
    volume.mkdir("S1", "S1/DIR", "S2", "S2/DIR", "S3", "S3/DIR", "S4", "S4/DIR", "S4/DIR/K1",
                 "S4/DIR/K2", "S5", "S5/DIR", "S6", "S6/P", "S7", "S7/SUB")
    for name in ("S1/A.TXT", "S2/DIR/B.TXT", "S3/A.TXT", "S3/C.TXT", "S4/DIR/K1/F.TXT",
                 "S7/SUB/V.TXT", "S7/PLAIN.TXT", "S7/A long name.txt"):
        volume.put(name, b"payload\r\n")
    volume.attrib("S1/A.TXT", "-a")     # to see which kernels set the archive bit on close
    # S6\P: fillers up to its third cluster, then D and Z.TXT, the chain then broken up.
    per_cluster = volume.layout.cluster_bytes // 32
    volume.put_many("S6/P", ["F%03d.TXT" % n for n in range(2 * per_cluster)])
    volume.mkdir("S6/P/D")
    volume.put("S6/P/Z.TXT", b"payload\r\n")
    clusters = len(volume.chain(volume.dir_cluster("S6/P")))
    assert clusters >= 3, clusters
    high = volume.layout.cluster_count // 2
    volume.move_directory("S6/P", free_clusters(volume, high, clusters, 3))
    offsets = []
    for n, raw in enumerate(HOSTILE):
        name = "HOST%d.TXT" % n
        volume.put("S7/" + name, b"payload\r\n")
        entry = volume.entry("S7\\" + name)
        volume.write(entry.offset - volume.offset, raw)
        offsets.append(entry.offset)
    if volume.layout.fat_type == 32:
        volume.mkdir("RD", "RD/KID", "HIGH", "HIGH/K")
        volume.move_directory("HIGH", free_clusters(volume, 70000, 1, 1))
        assert volume.dir_cluster("HIGH") > 65535
    return offsets


def fsck_findings(volume):
    """What fsck.fat -n reports beyond a clean volume (S7's names, which DOS never writes). An
    unknown free count in FSInfo is no finding: Enhanced DR-DOS leaves it so after a file close,
    and nothing in the program makes it count the clusters again."""
    try:
        volume.fsck()
        return []
    except AssertionError as report:
        return [line for line in str(report).splitlines()[1:]
                if ".img:" not in line and not line.startswith("Free cluster summary uninitialized")]


def okay_names(text):
    """The names of the lines that report "okay"."""
    return [line.split(" ", 1)[1][:-len(" okay.")] for line in text.split("\r\n") if line.endswith(" okay.")]


class Sequences(unittest.TestCase):
    def check_kind(self, kind):
        dos = realdos.DOS
        data = dos.image(kind, kind + "-data.img")
        hostile = fill(data)
        floppy = data.offset == 0
        d = "B:\\" if floppy else "D:\\"
        sequences = SEQUENCES + ([FAT32_SEQUENCE] if data.layout.fat_type == 32 else [])
        kept = {p: data.entry(p).stamp for p in ("S4\\DIR\\..", "S6\\P\\F000.TXT", "S7\\SUB\\V.TXT",
                                                  "S7\\SUB\\..")}
        archive_before = data.entry("S1\\A.TXT").attr
        findings = fsck_findings(data)
        self.assertEqual(len([f for f in findings if "Bad short file name" in f]), len(HOSTILE), findings)
        before = data.snapshot()
        lines = [b"@echo off"]
        for n, options, targets, _ in sequences:
            line = "KRONSET %s %s >O%d.TXT" % (options, " ".join(d + t for t in targets), n)
            lines.append(line.encode())
            if n == 5:
                lines += [("ECHO x >%sS5\\DIR\\NEW.TXT" % d).encode(), ("ECHO x >%sS5\\NEW.TXT" % d).encode()]
        lines.append(("KRONSET %s %sS7\\*.TXT >O7.TXT" % (option(7), d)).encode())
        scratch = dos.image("fat16s", kind + "-scratch.img")
        if floppy:
            dos.run_batch(lines, scratch, files=[KRONSET_COM], floppy=data.path)
        else:
            dos.run_batch(lines, scratch, files=[KRONSET_COM], images=[data.path])

        allowed = []
        for n, _, targets, paths in sequences:
            out = scratch.get("O%d.TXT" % n).decode("cp437")
            self.assertEqual(len(okay_names(out)), len(targets), (kind, n, out))
            for path in paths:
                entry = data.entry(path)
                self.assertEqual(entry.stamp, stamp(n), (kind, path))
                allowed.append(entry)
        for path, was in kept.items():
            self.assertEqual(data.entry(path).stamp, was, (kind, path))

        # S7: whatever was reported "okay" carries the stamp; the entry a hostile name would
        # reach as a path (SUB\V.TXT) is untouched (checked above).
        out7 = scratch.get("O7.TXT").decode("cp437")
        reported = okay_names(out7)
        self.assertIn("PLAIN.TXT", reported, out7)
        # Long-name slots, which MS-DOS 4.00 and Enhanced DR-DOS report as matches, get no line.
        self.assertNotIn("Fehler", out7)
        for entry in data.entries("S7"):
            if entry.attr & ATTR_DIRECTORY:
                continue
            name = entry.raw[:11]
            shown = entry.short_name
            for raw in HOSTILE:
                if name == raw:
                    shown = (raw[:8].rstrip() + b"." + raw[8:]).decode("cp437")
            if shown in reported:
                self.assertEqual(entry.stamp, stamp(7), (kind, shown, out7))
                allowed.append(entry)

        changed = dos.bookkeeping(changed_ranges(before, data.snapshot()), data)
        stray = stray_ranges(changed, allowed)
        stray = [r for r in stray if not self.written_by_dos(r, data, archive_before)]
        self.assertEqual(stray, [], kind)
        self.assertEqual(fsck_findings(data), findings)

    def written_by_dos(self, byte_range, data, archive_before):
        """True for bytes DOS itself wrote: S5's two new files (entries, FAT, data, FSInfo) and,
        on MS-DOS and Enhanced DR-DOS, the archive bit of the file stamped by handle."""
        start, end = byte_range
        lay = data.layout
        base = data.offset
        fats = (base + lay.reserved * lay.bytes_per_sector,
                base + (lay.reserved + lay.fats * lay.fat_sectors) * lay.bytes_per_sector)
        if fats[0] <= start and end <= fats[1]:
            return True
        if lay.fat_type == 32 and start >= base + lay.fsinfo_sector * 512 and end <= base + (lay.fsinfo_sector + 1) * 512:
            return True
        for path in ("S5\\DIR\\NEW.TXT", "S5\\NEW.TXT"):
            entry = data.entry(path)
            if entry.offset <= start and end <= entry.offset + 32:
                return True
            first = base + data.cluster_offset(entry.cluster)
            if first <= start and end <= first + lay.cluster_bytes:
                return True
        a = data.entry("S1\\A.TXT")
        if (start, end) == (a.offset + 0x0B, a.offset + 0x0C):
            sets_archive = realdos.DOS.kernel != "freedos"
            self.assertEqual(bool(a.attr & ATTR_ARCHIVE), sets_archive or bool(archive_before & ATTR_ARCHIVE))
            return sets_archive
        return False

    def test_fat12_floppy(self):
        self.check_kind("fat12")

    def test_fat16_small(self):
        self.check_kind("fat16s")

    def test_fat16(self):
        self.check_kind("fat16")

    def test_fat32(self):
        if not realdos.DOS.has_fat32:
            self.skipTest("MS-DOS 4.00 has no FAT32")
        self.check_kind("fat32")


class Dot(unittest.TestCase):
    def test_dot_is_the_current_directory(self):
        # The kernels resolve "." to the directory's own entry in its parent.
        data = realdos.DOS.image("fat16s", "dot.img")
        data.mkdir("SUB")
        out, code = realdos.DOS.run(KRONSET_COM, [option(9), "."], [data.path], options=["--cd", "\\SUB"])
        self.assertEqual((out, code), (b"Verzeichnis SUB okay.\r\n", 0))
        for path in ("SUB", "SUB\\.", "SUB\\.."):
            self.assertEqual(data.entry(path).stamp, stamp(9), path)


class Drives(unittest.TestCase):
    def test_phantom_drive_never_waits(self):
        # One floppy drive: B: is A:'s other letter. The run takes B: without a prompt, goes on
        # with the targets' lines, and hands the drive back to A: (the harness then writes the
        # result to A:).
        out, code = realdos.DOS.run(KRONSET_COM, ["/g1.1.2001", "B:QUIT.COM", "B:NONE.TXT"], timeout=30)
        self.assertEqual(code, 0)
        lines = out.decode("cp437").split("\r\n")
        self.assertEqual(lines[0], "Datei QUIT.COM okay.")
        self.assertRegex(lines[1], r"^Fehler \d+: Konnte Datei B:NONE\.TXT nicht finden!\?$")

    def test_write_protected_floppy(self):
        data = realdos.DOS.image("fat12", "ro.img")
        data.mkdir("DIR")
        data.put("FILE.TXT", b"payload\r\n")
        before = data.snapshot()
        out, code = realdos.DOS.run(KRONSET_COM, ["/g1.1.2001", "B:FILE.TXT", "B:DIR"],
                                    options=["--fdro", data.path, "--cwd", "A:"])
        self.assertEqual((out, code), (b"Fehler 19 bei Datei FILE.TXT!\r\nFehler 19 bei Verzeichnis DIR!\r\n", 0))
        self.assertEqual(data.snapshot(), before)


if __name__ == "__main__":
    realdos.main()
