"""What the runners of the behaviour table share: the two drives, a folder (C:) and a FAT16
hard-disk image (D:), and the check of a row's outcome.

Stamps are local time; the runners set TZ=UTC for every program they start, so that the Linux
binary, DOSBox and mtools agree on them.
"""
import calendar
import os
import struct
import subprocess

from table import FOLDER_FILES, IMAGE_FILES, mismatch, pending

# Hard-disk image: 40 cylinders of 16 heads x 63 sectors (DOSBox wants whole cylinders), one FAT16
# partition (type 04h) from sector 63.
CYLINDERS, HEADS, SECTORS = 40, 16, 63
PARTITION_START = 63


def epoch(stamp):
    return calendar.timegm(stamp + (0, 0, 0))


def make_folder(root):
    os.makedirs(root, exist_ok=True)
    for name, stamp in FOLDER_FILES.items():
        path = os.path.join(root, *name.split("\\"))
        if stamp is None:
            os.makedirs(path, exist_ok=True)
            continue
        with open(path, "wb") as f:
            f.write(name.encode() + b"\r\n")
        os.utime(path, (epoch(stamp), epoch(stamp)))
    return root


def _chs(lba):
    c, r = divmod(lba, HEADS * SECTORS)
    h, s = divmod(r, SECTORS)
    return bytes([h, ((c >> 2) & 0xC0) | (s + 1), c & 0xFF])


def make_image(path, scratch, msdos4=False):
    """The FAT16 image of IMAGE_FILES; MSDOS4: made the way MS-DOS 4.00 reads it right (one
    reserved sector, an OEM name it trusts)."""
    total = CYLINDERS * HEADS * SECTORS
    count = total - PARTITION_START
    with open(path, "wb") as f:
        f.truncate(total * 512)
        entry = (b"\x00" + _chs(PARTITION_START) + b"\x04" + _chs(total - 1)
                 + struct.pack("<II", PARTITION_START, count))
        f.seek(446)
        f.write(entry)
        f.seek(510)
        f.write(b"\x55\xaa")
    env = dict(os.environ, TZ="UTC", MTOOLS_SKIP_CHECK="1")
    subprocess.run(["mkfs.fat", "-F", "16", "-n", "BEHAVIOUR", "-g", "%d/%d" % (HEADS, SECTORS),
                    "-h", str(PARTITION_START), "--offset", str(PARTITION_START)]
                   + (["-R", "1", "-a"] if msdos4 else []) + [path, str(count // 2)],
                   check=True, capture_output=True)
    if msdos4:
        with open(path, "r+b") as f:
            f.seek(PARTITION_START * 512 + 3)
            f.write(b"MSDOS5.0")
    spec = "%s@@%d" % (path, PARTITION_START * 512)
    os.makedirs(scratch, exist_ok=True)
    for name, stamp in IMAGE_FILES.items():
        target = "::" + name.replace("\\", "/")
        if stamp is None:
            subprocess.run(["mmd", "-i", spec, target], check=True, capture_output=True, env=env)
            continue
        src = os.path.join(scratch, name.replace("\\", "_"))
        with open(src, "wb") as f:
            f.write(name.encode() + b"\r\n")
        os.utime(src, (epoch(stamp), epoch(stamp)))
        subprocess.run(["mcopy", "-m", "-i", spec, src, target], check=True, capture_output=True, env=env)
    return path


def check_row(test, row, platform, output, code):
    """Asserts a row's OUTPUT and exit CODE on PLATFORM (inside the row's subTest). A row that
    waits for pending work is reported instead of failed; returns whether the row was checked."""
    test.assertIsNotNone(code, "no exit code recorded: the session did not reach this row")
    problem = mismatch(row, platform, output, code)
    waits = pending(row, platform)
    if problem and waits:
        print("pending row %r (%s)" % (row.name, ", ".join(waits)))
        return False
    if not problem and waits:
        print("row %r passes although it waits for %s" % (row.name, ", ".join(waits)))
    test.assertIsNone(problem, row.args)
    return True
