"""DOSPROBE.COM in the DOS runs: the volume its searches look at, and what a search prints.

A search ("f PATTERN") prints one line per match, "D=drive I=index C=cluster A=attr S=size T=stamp
N=name", then "E=code", the code that ended it (18: no more files).
"""
import os
import re

PROBE = os.environ.get("KRONSET_DOS_PROBE", "build/tests/DOSPROBE.COM")
MATCH = re.compile(r"D=(\d+) I=(\d+) C=(\d+) A=(\d+) S=(\d+) T=(\d+) N=(.*)")


def fill(volume):
    """Root: three files, a long name (long-name slots before its short entry), a deleted slot, a
    directory with a file and a subdirectory."""
    for name in ("FIRST.TXT", "GONE.TXT", "A long name.txt", "LAST.DAT"):
        volume.put(name, b"payload\n")
    volume.delete("GONE.TXT")
    volume.mkdir("SUB")
    volume.put("SUB/INNER.TXT", b"payload\n")
    volume.mkdir("SUB/DEEP")


def lines(output):
    """The probe's output (bytes) as text lines."""
    return output.decode("cp437").split("\r\n")[:-1]


def search(lines):
    """The lines of one search, at the start of LINES: (its matches as dicts, its ending code, the
    lines after it)."""
    found = []
    for at, line in enumerate(lines):
        m = MATCH.fullmatch(line)
        if m:
            d, i, c, a, s, t, n = m.groups()
            found.append({"drive": int(d), "index": int(i), "cluster": int(c), "attr": int(a),
                          "size": int(s), "stamp": int(t), "name": n})
        elif line.startswith("E="):
            return found, int(line[2:]), lines[at + 1:]
        else:
            break
    raise AssertionError("not the lines of one search: %r" % lines)


def expected(volume, path, drive):
    """What a search of every entry of the directory at PATH reports, as search() gives it: the
    live entries in slot order, each with the directory's first cluster (not its own)."""
    cluster = volume.dir_cluster(path)
    return [{"drive": drive, "index": e.index, "cluster": cluster, "attr": e.attr, "size": e.size,
             "stamp": e.stamp, "name": e.short_name} for e in volume.entries(path)]
