"""The DOS backend's services on a real DOS kernel (MS-DOS 4.00, FreeDOS or Enhanced DR-DOS in
QEMU), driven by DOSPROBE.COM: find records with the program's meanings on FAT12, FAT16 and FAT32
(FreeDOS itself stores a 0-based drive and the index after the match), parameter blocks, the sector
access forms each kernel offers against the image's bytes, the handle method's stamp on the disk,
critical errors answered without a prompt, and the logical drive map.

Where the kernels differ, the expectation names the kernel: what each was seen to do is in
harness/README.md.
"""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosprobe  # noqa: E402
import realdos  # noqa: E402
from dosprobe import PROBE, fill  # noqa: E402

setUpModule, tearDownModule = realdos.setUpModule, realdos.tearDownModule


def probe(args, images=(), options=()):
    out, code = realdos.DOS.run(PROBE, args, images, options)
    return dosprobe.lines(out), code


def fields(line):
    return {k: int(v) for k, v in re.findall(r"(\w+)=(\d+)", line)}


class FindRecordsAndGeometry(unittest.TestCase):
    """Each volume kind: every match of the root and of a subdirectory reports the drive counted
    from 1 = A, the matched slot's own index and the directory's first cluster; the parameter
    blocks report the image's layout; the sector forms that the kernel offers read its bytes."""

    def check_volume(self, kind, letter):
        kernel = realdos.DOS.kernel
        vol = realdos.DOS.image(kind, kind + ".img")
        fill(vol)
        lay = vol.layout
        drive = ord(letter) - ord("A") + 1
        lines, code = probe(["k", "f", letter + ":*.*", "f", letter + ":SUB\\*.*",
                             "p", str(drive), "x", str(drive), "g", letter + ":SUB\\INNER.TXT"],
                            [vol.path])
        self.assertEqual(code, 0, lines)
        self.assertEqual(lines[0], "K=%d" % (kernel == "freedos"))
        rest = lines[1:]
        for path in ("", "SUB"):
            got, end, rest = dosprobe.search(rest)
            self.assertEqual(end, 18)
            if kernel != "freedos":
                # MS-DOS 4.00 and Enhanced DR-DOS know no long names: their slots (attribute
                # 0Fh) match a search for every attribute too.
                self.assertEqual(sum(g["attr"] == 0x0F for g in got), 2 if path == "" else 0)
                got = [g for g in got if g["attr"] != 0x0F]
            want = dosprobe.expected(vol, path, drive)
            for g, w in zip(got, want):
                if kernel == "msdos4":
                    g["cluster"] &= 0xFFFF      # bytes 11h-14h hold leftovers
                if kernel == "edrdos" and lay.fat_type == 32 and path == "":
                    w = dict(w, cluster=0)      # the FAT32 root shows as cluster 0
                # The probe reports the directory's cluster, not the entry's own.
                self.assertEqual(g, {k: w[k] for k in g}, kind)
            self.assertEqual(len(got), len(want), (kind, got, want))
        dpb, xdpb, raw = fields(rest[0]), fields(rest[1]), fields(rest[2])
        layout = {"drive": drive - 1, "bps": 512, "shift": lay.cluster_shift,
                  "data": lay.data_start}
        if lay.fat_type != 32:
            self.assertEqual(dpb, dict(layout, P=0, root=lay.root_start))
        elif kernel == "freedos":
            self.assertEqual(dpb, {"P": 255})      # no classic block for FAT32
        else:
            self.assertEqual(dpb["P"], 0)          # a block that cannot describe the volume
        if kernel == "msdos4":
            self.assertEqual(xdpb, {"X": 0})
        else:
            self.assertEqual({k: xdpb[k] for k in ("X", "drive", "bps", "shift", "data")},
                             dict(layout, X=1))
        # What the kernel itself stored: FreeDOS a 0-based drive and the slot after the match.
        index = vol.entry("SUB\\INNER.TXT").index
        if kernel == "freedos":
            self.assertEqual(raw, {"CF": 0, "D": drive - 1, "I": index + 1})
        else:
            self.assertEqual(raw, {"CF": 0, "D": drive, "I": index})
        return vol

    def checksum(self, data):
        s = 0
        for b in data:
            s = (s * 31 + b) & 0xFFFFFFFF
        return s

    def check_sectors(self, vol, letter):
        kernel = realdos.DOS.kernel
        drive0 = ord(letter) - ord("A")
        lay = vol.layout
        root = lay.root_start if lay.fat_type != 32 else lay.data_start
        lines, _ = probe(["r", str(drive0), str(root), "q", str(drive0), str(root),
                          "e", str(drive0 + 1), str(root)], [vol.path])
        want = self.checksum(vol.read_sector(root))
        classic, packet, extended = (fields(x) for x in lines)
        read = {"R": 1, "sum": want}
        for f in (classic, packet, extended):
            if f["R"] == 1:
                del f["ax"]         # what AX holds after a success is the kernel's own affair
        # The classic form: refused above 65535 sectors (FreeDOS: only on FAT32, where it refuses
        # the packet form too).
        large = lay.total_sectors > 65535
        refused = lay.fat_type == 32 if kernel == "freedos" else large and lay.fat_type != 32
        if refused:
            self.assertEqual((classic["R"], classic["ax"]), (0, 0x0207))
        else:
            self.assertEqual(classic, read)
        if not (kernel == "freedos" and lay.fat_type == 32):
            self.assertEqual(packet, read)
        if kernel == "msdos4":
            self.assertEqual(extended["R"], 0)      # no AX=7305h
        else:
            self.assertEqual(extended, read)

    def test_fat12_floppy(self):
        vol = self.check_volume("fat12", "B")
        self.check_sectors(vol, "B")

    def test_fat16_small(self):
        vol = self.check_volume("fat16s", "C")
        self.check_sectors(vol, "C")

    def test_fat16(self):
        vol = self.check_volume("fat16", "C")
        self.check_sectors(vol, "C")

    def test_fat32(self):
        if not realdos.DOS.has_fat32:
            self.skipTest("MS-DOS 4.00 has no FAT32")
        vol = self.check_volume("fat32", "C")
        self.check_sectors(vol, "C")


class Writes(unittest.TestCase):
    """Writes that reach the disk: the handle method's stamp, and sector copies in the forms the
    kernel offers under the volume lock, checked byte for byte in the image afterwards."""

    def test_stamp_by_handle_and_sector_writes(self):
        vol = realdos.DOS.image("fat16s", "w16.img")
        fill(vol)
        root = vol.layout.root_start
        far = vol.layout.data_start + 1000      # free data sectors far behind the few files
        stamp = 0x28210000 | (9 << 11) | (30 << 5) | 7   # 1.1.2000 09:30:14
        lines, code = probe(["t", "C:SUB\\INNER.TXT", str(stamp & 0xFFFF), str(stamp >> 16),
                             "l", "3", "c", "2", str(root), str(far),
                             "C", "2", str(root), str(far + 1),
                             "E", "3", str(root), str(far + 2), "u", "3"], [vol.path])
        self.assertEqual(code, 0)
        self.assertEqual(lines[0], "O=1 S=1 E=0 C=1")
        forms = 2 if realdos.DOS.kernel == "msdos4" else 3     # MS-DOS 4.00: no AX=7305h
        self.assertEqual([(f["R"], f["W"]) for f in map(fields, lines[1:])],
                         [(1, 1)] * forms + [(0, 0)] * (3 - forms))
        self.assertEqual(vol.entry("SUB\\INNER.TXT").stamp, stamp)
        for k in range(forms):
            self.assertEqual(vol.read_sector(far + k), vol.read_sector(root))
        vol.fsck()


class CriticalErrors(unittest.TestCase):
    """A failing drive never prompts: the search reports 150 + the critical-error code, the
    parameter block FFh, and writes to a write-protected disk fail and return."""

    def test_drive_without_disk(self):
        lines, code = probe(["f", "B:*.*", "p", "2", "t", "B:X.TXT", "1", "1"],
                            options=["--empty-fdb"])
        self.assertEqual(code, 0)
        err = fields(lines[0])["E"]
        self.assertTrue(150 <= err <= 165, lines)
        self.assertEqual(lines[1:], ["P=255", "O=0"])

    def test_write_protected_disk(self):
        vol = realdos.DOS.image("fat12", "ro.img")
        fill(vol)
        before = vol.snapshot()
        lines, code = probe(["t", "B:FIRST.TXT", "1", "1", "c", "1", "0", "2000",
                             "C", "1", "0", "2000"], [vol.path], ["--ro"])
        self.assertEqual(code, 0)
        # The set-time is only noted in memory; the close cannot write the entry.
        self.assertEqual(lines[0], "O=1 S=1 E=0 C=0")
        for line in lines[1:]:
            f = fields(line)
            self.assertEqual((f["R"], f["W"]), (1, 0))
            self.assertEqual(f["ax"] & 0xFF, 0, line)     # critical-error code 0: write-protected
        self.assertEqual(vol.snapshot(), before)


class Output(unittest.TestCase):
    """Standard output on a device (AUX, line by line) carries the same bytes as on a file."""

    def test_device_and_file(self):
        args = ["/g1.1.2000", "/v1.02.04", "/i", "/g2.2.2002", "/i", "/x"]
        kronset = os.environ.get("KRONSET_COM", "build/KRONSET.COM")
        on_file = realdos.DOS.run(kronset, args)
        on_device = realdos.DOS.run(kronset, args, options=["--live"])
        self.assertEqual(on_file, (b"Datum=1.1.2000, Uhrzeit=01:02:04\r\nDatum=2.2.2002, Uhrzeit=01:02:04\r\n"
                                   b"Parameterfehler\r\n", 255))
        self.assertEqual(on_device, on_file)


class Vectors(unittest.TestCase):
    """After KRONSET.COM has ended, normally or with an error, INT 23h and 24h are the vectors in
    force before it started: FreeDOS restores them from the PSP (its return_user)."""

    def test_vectors_restored_at_exit(self):
        scratch = realdos.DOS.image("fat16s", "vec.img")
        realdos.DOS.run_batch([b"@echo off", b"DOSPROBE v >V1.TXT", b"KRONSET /g1.1.2000 /i >NUL",
                       b"DOSPROBE v >V2.TXT", b"KRONSET /x >NUL", b"DOSPROBE v >V3.TXT"],
                      scratch, files=[PROBE, os.environ.get("KRONSET_COM", "build/KRONSET.COM")])
        before, after_ok, after_error = (scratch.get(n) for n in ("V1.TXT", "V2.TXT", "V3.TXT"))
        self.assertRegex(before, rb"^V23=\d+:\d+ V24=\d+:\d+ PSP=\d+\r\n$")
        self.assertEqual(after_ok, before)
        self.assertEqual(after_error, before)
        psp = re.search(rb"PSP=(\d+)", before).group(1)
        self.assertNotIn(b"=" + psp + b":", before)


class Break(unittest.TestCase):
    """Ctrl-C and Ctrl-Break (pressed through QEMU's keyboard) end the run with exit code 255 at
    the next request, by our own exit (termination type 0), not DOS's abort; inside the volume
    lock the break waits for the unlock. MS-DOS and Enhanced DR-DOS echo "^C" to standard output
    themselves."""

    def echo(self):
        return [] if realdos.DOS.kernel == "freedos" else ["^C"]

    def test_break_ends_the_run(self):
        for key in ("ctrl-c", "ctrl-pause"):
            with self.subTest(key=key):
                lines, code = probe(["w", "6", "k"], options=["--key", "2", key])
                self.assertEqual((lines, code), (self.echo(), 255))

    def test_break_waits_for_the_unlock(self):
        vol = realdos.DOS.image("fat16s", "lock.img")
        lines, code = probe(["W", "6", "k"], [vol.path], options=["--key", "2", "ctrl-c"])
        self.assertEqual((lines, code), (self.echo() + ["done"], 255))


if __name__ == "__main__":
    realdos.main()
