"""One table of names that DOS's own services do not reach as they are, run through the Linux
binary on an image (tests/e2e/test_names.py) and through KRONSET.COM on the real kernels
(tests/dos/test_kernel_names.py), all rows on one FAT16 volume served as drive D:, one after
the other, each with a stamp of its own.

  1  every entry of N: lower-case twins (abc.txt beside ABC.TXT, 84h beside 8Eh), a lone
     lower-case name, files named as devices (NUL.TXT, CON, AUX.DAT), a plain file
  2  a device name as target, with no such file: an error line
  3  a bare drive (D:) from a subdirectory: its current directory, by its own entry in its parent
     (as all three kernels find "."), with its "." and ".."; nothing above it
  4  the same in UNIX mode from another subdirectory: its entry, its "." and its child's ".."
  5  a 76-character directory target: its listing would pass 79 characters; nothing written
  6  a 74-character directory target in UNIX mode: its child's listing would pass 79 characters
  7  "." alone and "D:\." at the root: the root has no entry of its own in a parent (and a
     FAT12/16 root no "." slot), so there is nothing to stamp: the not-found line, each
  8  the same in UNIX mode
  9  "./" and ".\" from the root: "./T/F.TXT", ".\R.TXT"
 10  "./T": the directory, with its "." and ".."
 11  a file named as a device (NUL.TXT) as target by its whole name: MS-DOS 4.00 finds the file
     (and the program stamps its entry, as on Linux); FreeDOS and Enhanced DR-DOS answer the
     search with the device, which is no entry: the not-found line, the file keeps its stamp
 12  ".\KID\GRAND\." from SUB and "D:\W\X\..": "." as the last component is the directory
     before it, ".." that directory's parent, each found by its own entry in its parent as "."
     alone is: GRAND and W, each with its "." and ".."
 13  "D:\P\SUB\*.*": the "." and ".." that the wildcard finds are SUB's entries, stamped as such
     and never listed through (".." would lead into P); SUB's child KID with its "." and ".."
     and SUB's file; P, its "." and "..", and its other child's ".." keep their stamps
 14  the same in UNIX mode on Q\SUB: KID's "." but not its own ".."
Rows 7-10 (ROOT_ROWS) also run on Linux at the root of every other kind of drive
(tests/e2e/test_names.py).

Afterwards the volume is read back: each "okay" line's entry carries its row's stamp, nothing
else changed but time and date words of entries a line reported, and fsck.fat -n is clean.
"""
import re

# (row, the current directory on D: or None, the arguments after the stamp options)
LONG8 = ["%s" % (c * 8) for c in "ABCDEFGH"]
TARGET76 = "D:\\" + "\\".join(LONG8) + "\\I"
TARGET74 = "D:\\" + "\\".join(LONG8[:7]) + "\\JJJJJJJJ"
assert len(TARGET76) == 76 and len(TARGET74) == 74

ROWS = [
    (1, None, ["D:\\N\\*.*"]),
    (2, None, ["NUL"]),
    (3, "\\B\\SUB\\KID", ["D:"]),
    (4, "\\B\\OTHER", ["/u", "D:"]),
    (5, None, [TARGET76]),
    (6, None, ["/u", TARGET74]),
]
ROOT_ROWS = [
    (7, "\\", [".", "D:\\."]),
    (8, "\\", ["/u", "."]),
    (9, "\\", ["./T/F.TXT", ".\\R.TXT"]),
    (10, "\\", ["./T"]),
]
ROWS += ROOT_ROWS
ROWS.append((11, None, ["D:\\V\\NUL.TXT"]))
ROWS.append((12, "\\B\\SUB", [".\\KID\\GRAND\\.", "D:\\W\\X\\.."]))
ROWS.append((13, None, ["D:\\P\\SUB\\*.*"]))
ROWS.append((14, None, ["/u", "D:\\Q\\SUB\\*.*"]))

# Row 11 on each platform: the line, and whether the file is stamped.
DEVICE_FILE_ROW = {
    "linux": ("Datei NUL.TXT okay.", True),
    "msdos4": ("Datei NUL.TXT okay.", True),
    "freedos": ("Fehler 18: Konnte Datei D:\\V\\NUL.TXT nicht finden!?", False),
    "edrdos": ("Fehler 2: Konnte Datei D:\\V\\NUL.TXT nicht finden!?", False),
}

# Names in N: the placeholder mtools writes, then the 11 bytes the entry gets.
RAW_NAMES = [
    ("ABC.TXT", b"ABC     TXT"),
    ("TWIN1.TXT", b"abc     txt"),
    ("ALT.TXT", b"\x8eLT     TXT"),
    ("TWIN2.TXT", b"\x84LT     TXT"),
    ("LONE.TXT", b"lone    txt"),
    ("DEV1.TXT", b"NUL     TXT"),
    ("DEV2", b"CON        "),
    ("DEV3.DAT", b"AUX     DAT"),
    ("PLAIN.TXT", b"PLAIN   TXT"),
]


def month(n):
    return (n - 1) % 12 + 1


def packed(n):
    """Row n's stamp, as an entry holds it (date word high)."""
    y, mo, d, h, mi, s = 2000 + n, month(n), n, n, n, 2 * n
    return (y - 1980) << 25 | mo << 21 | d << 16 | h << 11 | mi << 5 | s // 2


def options(n):
    return ["/g%d.%d.%d" % (n, month(n), 2000 + n), "/v%d.%02d.%02d" % (n, n, 2 * n)]


def fill(volume):
    """The table's volume: N with its names, B\\SUB\\KID\\GRAND beside B\\OTHER\\KIN, the two
    long paths (I below the eighth level, JJJJJJJJ with a child K below the seventh), V with a
    NUL.TXT of its own, W with X."""
    volume.mkdir("N", "B", "B/SUB", "B/SUB/KID", "B/SUB/KID/GRAND", "B/OTHER", "B/OTHER/KIN", "V", "W", "W/X")
    volume.put("V/DEV.TXT", b"payload\r\n")
    volume.write(volume.entry("V/DEV.TXT").offset - volume.offset, b"NUL     TXT")
    for placeholder, raw in RAW_NAMES:
        volume.put("N/" + placeholder, b"payload\r\n")
        if placeholder.replace(".", "").ljust(11).encode() != raw:
            entry = volume.entry("N/" + placeholder)
            volume.write(entry.offset - volume.offset, raw)
    path = ""
    for part in LONG8:
        path = (path + "/" + part) if path else part
        volume.mkdir(path)
    volume.mkdir(path + "/I")
    jpath = "/".join(LONG8[:7]) + "/JJJJJJJJ"
    volume.mkdir(jpath, jpath + "/K")
    for top in ("P", "Q"):
        volume.mkdir(top, top + "/SUB", top + "/SUB/KID", top + "/SIB")
        volume.put(top + "/SUB/A.TXT", b"payload\r\n")
    fill_root(volume)


def fill_root(volume):
    """What the root rows need: R.TXT in the root, T with F.TXT."""
    volume.mkdir("T")
    volume.put("R.TXT", b"root\r\n")
    volume.put("T/F.TXT", b"in T\r\n")


def n_entries(volume):
    """N's files by their 11 name bytes."""
    return {e.name11: e for e in volume.entries("N") if not e.attr & 0x10}


def check(test, volume, before, outputs, dos_kernel):
    """OUTPUTS: row number -> the row's output text (CR LF lines). Checks every row against the
    volume as it is now; BEFORE is its snapshot before the first row."""
    import fatimage
    lines = {n: [l for l in outputs[n].split("\r\n") if l] for n in outputs}
    allowed = []

    # 1: every file of N reported "okay", and carries the stamp; nothing fails.
    files = n_entries(volume)
    test.assertEqual(set(files), {raw for _, raw in RAW_NAMES})
    test.assertTrue(all(l.endswith(" okay.") for l in lines[1]), lines[1])
    reported = {l[len("Datei "):-len(" okay.")] for l in lines[1] if l.startswith("Datei ")}
    test.assertEqual(reported, {e.short_name for e in files.values()}, lines[1])
    for entry in files.values():
        test.assertEqual(entry.stamp, packed(1), entry)
        allowed.append(entry)
    for dot in ("N/.", "N/.."):
        if volume.entry(dot).stamp == packed(1):
            allowed.append(volume.entry(dot))

    # 2: a device without a file: one error line.
    test.assertEqual(len(lines[2]), 1, lines[2])
    test.assertRegex(lines[2][0], r"^Fehler \d+: Konnte Datei NUL nicht finden!\?$")

    # 3: the current directory, KID: its entry in SUB, its "." and ".."; GRAND's ".." and
    # everything above KID keep their stamps.
    test.assertEqual(lines[3], ["Verzeichnis KID okay."])
    for path in ("B/SUB/KID", "B/SUB/KID/.", "B/SUB/KID/.."):
        test.assertEqual(volume.entry(path).stamp, packed(3), path)
        allowed.append(volume.entry(path))

    # 4: UNIX mode from OTHER: its entry in B, its "." and KIN's ".."; OTHER's ".." keeps its stamp.
    test.assertEqual(lines[4], ["Verzeichnis OTHER okay."])
    for path in ("B/OTHER", "B/OTHER/.", "B/OTHER/KIN/.."):
        test.assertEqual(volume.entry(path).stamp, packed(4), path)
        allowed.append(volume.entry(path))

    # 5: the listing cannot be made: the directory is left whole and named.
    test.assertEqual(lines[5], ["Fehler 3 bei Verzeichnis I!"])

    # 6: the directory and its "." are stamped; the child's ".." that was not reached is named.
    test.assertEqual(lines[6], ["Verzeichnis JJJJJJJJ okay.", "Fehler 3 bei Verzeichnis JJJJJJJJ\\K\\..!"])
    jpath = "/".join(LONG8[:7]) + "/JJJJJJJJ"
    for path in (jpath, jpath + "/."):
        test.assertEqual(volume.entry(path).stamp, packed(6), path)
        allowed.append(volume.entry(path))

    allowed += check_root(test, volume, lines)

    # 11: the device-named file by its whole name, as each platform takes it.
    line, stamped = DEVICE_FILE_ROW[dos_kernel]
    test.assertEqual(lines[11], [line])
    test.assertEqual(volume.entry("V/NUL.TXT").stamp == packed(11), stamped)
    if stamped:
        allowed.append(volume.entry("V/NUL.TXT"))

    # 12: GRAND by its own entry in KID, W by its own in the root; each with its "." and "..".
    test.assertEqual(lines[12], ["Verzeichnis GRAND okay.", "Verzeichnis W okay."])
    for path in ("B/SUB/KID/GRAND", "B/SUB/KID/GRAND/.", "B/SUB/KID/GRAND/..", "W", "W/.", "W/.."):
        test.assertEqual(volume.entry(path).stamp, packed(12), path)
        allowed.append(volume.entry(path))

    # 13, 14: SUB's entries as the wildcard found them, KID as a directory of its mode; nothing
    # of P or Q (the stray check below).
    dots = ["Verzeichnis . okay.", "Verzeichnis .. okay.", "Verzeichnis KID okay.", "Datei A.TXT okay."]
    for n, top, kid in ((13, "P", ("KID/.", "KID/..")), (14, "Q", ("KID/.",))):
        test.assertEqual(lines[n], dots, n)
        for path in (".", "..", "KID", "A.TXT") + kid:
            entry = volume.entry(top + "/SUB/" + path)
            test.assertEqual(entry.stamp, packed(n), (top, path))
            allowed.append(entry)

    changed = fatimage.changed_ranges(before, volume.snapshot())
    test.assertEqual(fatimage.stray_ranges(changed, allowed), [], dos_kernel)
    volume.fsck()


def check_root(test, volume, lines, rows=(7, 8, 9, 10)):
    """The root rows' lines and stamps (LINES: row number -> its lines); returns the entries
    they stamped."""
    stamped = []
    for n in (7, 8):
        if n in rows:
            targets = [a for m, _, args in ROOT_ROWS if m == n for a in args if a != "/u"]
            test.assertEqual(len(lines[n]), len(targets), lines[n])
            for line, target in zip(lines[n], targets):
                test.assertRegex(line, r"^Fehler \d+: Konnte Datei %s nicht finden!\?$" % re.escape(target))
    expected = {9: (["Datei F.TXT okay.", "Datei R.TXT okay."], ["T/F.TXT", "R.TXT"]),
                10: (["Verzeichnis T okay."], ["T", "T/.", "T/.."])}
    for n, (want, paths) in expected.items():
        if n not in rows:
            continue
        test.assertEqual(lines[n], want)
        for path in paths:
            test.assertEqual(volume.entry(path).stamp, packed(n), path)
            stamped.append(volume.entry(path))
    return stamped
