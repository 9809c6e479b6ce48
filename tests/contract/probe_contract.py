"""What every backend's DOS services must answer, in the probes' one command language
(tests/support/probe_language.h): the same commands and the same reading of their lines for the
Linux backend (kronset_host_probe) and the DOS backend (DOSPROBE.COM on a real kernel).

A backend runs this contract through a runner: run(args, image_path) -> (lines, exit code), with
the image mapped as the drive letter it is checked under. Where kernels may differ (the classic
and packet sector forms on FAT32), the contract asks only what every backend gives.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "dos"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import dosprobe  # noqa: E402
from dosprobe import fill  # noqa: E402  (the volume every check runs on)

STAMP = 0x28210000 | (9 << 11) | (30 << 5) | 7   # 1.1.2000 09:30:14


def fields(line):
    return {k: int(v) for k, v in re.findall(r"(\w+)=(\d+)", line)}


def checksum(data):
    s = 0
    for b in data:
        s = (s * 31 + b) & 0xFFFFFFFF
    return s


def check_volume(test, run, vol, letter):
    """On a volume filled by fill(), seen as drive LETTER: the find records of the root and of a
    subdirectory (drive counted from 1 = A, the matched slot's own index, the directory's first
    cluster), both parameter blocks, a read of the root's first sector in the extended form (and,
    below FAT32, in the packet form), and a stamp set through a handle that reaches the entry."""
    lay = vol.layout
    drive = ord(letter) - ord("A") + 1
    root = lay.root_start if lay.fat_type != 32 else lay.data_start
    path = letter + ":SUB\\INNER.TXT"
    listings = [dosprobe.expected(vol, where, drive) for where in ("", "SUB")]   # before the stamp
    lines, code = run(["f", letter + ":*.*", "f", letter + ":SUB\\*.*", "p", str(drive), "x", str(drive),
                       "e", str(drive), str(root), "q", str(drive - 1), str(root),
                       "t", path, str(STAMP & 0xFFFF), str(STAMP >> 16)], vol.path)
    test.assertEqual(code, 0, lines)
    rest = lines
    for want in listings:
        got, end, rest = dosprobe.search(rest)
        test.assertEqual(end, 18)
        test.assertEqual(got, want)
    dpb, xdpb, extended, packet, stamp = (fields(line) for line in rest)
    layout = {"drive": drive - 1, "bps": 512, "shift": lay.cluster_shift, "data": lay.data_start}
    if lay.fat_type == 32:
        test.assertEqual(dpb, {"P": 255})          # no classic block for FAT32
    else:
        test.assertEqual(dpb, dict(layout, P=0, root=lay.root_start))
    test.assertEqual({k: xdpb[k] for k in ("X", "drive", "bps", "shift", "data")}, dict(layout, X=1))
    want = checksum(vol.read_sector(root))
    test.assertEqual(extended, {"R": 1, "ax": 0, "sum": want})
    if lay.fat_type != 32:
        test.assertEqual(packet, {"R": 1, "ax": 0, "sum": want})
    test.assertEqual(stamp, {"O": 1, "S": 1, "E": 0, "C": 1})
    test.assertEqual(vol.entry("SUB\\INNER.TXT").stamp, STAMP)
    vol.fsck()


def check_missing_entries(test, run, vol, letter):
    """A search for a name that is not there ends with 2 (MS-DOS and the Linux backend) or 18
    (FreeDOS), one with a wildcard with 18, one in a directory that is not there with 3; a missing
    file does not open."""
    lines, code = run(["f", letter + ":NOTHERE.TXT", "f", letter + ":NONE*.*",
                       "f", letter + ":NODIR\\*.*", "t", letter + ":NOTHERE.TXT", "1", "1"], vol.path)
    test.assertEqual(code, 0, lines)
    test.assertIn(lines[0], ("E=2", "E=18"))
    test.assertEqual(lines[1:], ["E=18", "E=3", "O=0"])
