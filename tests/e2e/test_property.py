"""Random trees, random command lines: whatever the program is asked, it leaves a clean file system
and changes no byte but the time and date words of the entries it reports as stamped.

Each round makes (or reuses) a FAT12, FAT16 or FAT32 image with mtools, holding a random tree:
8.3 and long names, a name beginning with E5h (stored as 05h), hidden, system and read-only
entries, a volume label, deleted entries and directories spread over scattered clusters. It then runs the real binary with a random command
line of the program's own grammar (time options in every spelling, /f, /i, /u, lone switch
characters, wildcards, paths with "." and "..", names that do not exist, malformed values) and
checks from outside:

  - the run ends with exit code 255, or with 1 when a line reports an error and 0 when none
    does, and nothing on standard error but the backend's notes;
  - fsck.fat -n finds the volume clean;
  - every changed byte of the image lies in the time or date word (16h-19h) of an entry that
    the run reported with "Datei NAME okay." or "Verzeichnis NAME okay." in a directory one of
    its targets names, or, for such a directory, of its "." and ".." (DOS mode) or its "." and
    its children's ".." (UNIX mode) entries.

The rounds are seeded and reproducible: KRONSET_PROPERTY_SEED (default 1) and
KRONSET_PROPERTY_ROUNDS (default 300) choose them; a failure names its seed and round.
"""

import datetime
import os
import pathlib
import random
import tempfile
import unittest

import fatimage

SEED = int(os.environ.get("KRONSET_PROPERTY_SEED", "1"))
ROUNDS = int(os.environ.get("KRONSET_PROPERTY_ROUNDS", "300"))
ROUNDS_PER_IMAGE = 6

SHORT_BASES = ["A", "B1", "README", "DATA", "X_Y", "NOTES", "AUTOEXEC", "CONFIG", "FOO-BAR", "Z$",
               "LONGNAME", "Q"]
SHORT_EXTS = ["", "TXT", "DAT", "BAT", "C", "SYS", "T"]
LONG_NAMES = ["notes.txt", "Long File Name.text", "readme", "MixedCase.Dat", "a b.txt",
              "verylongname.extension"]
DIR_NAMES = ["SUB", "DIR2", "KID", "DOCS", "A.DIR", "OLD", "TMP", "SUB.TXT", "X"]


# --- Random trees ----------------------------------------------------------------------------

def random_stamp(rng):
    return datetime.datetime(rng.randint(1981, 2030), rng.randint(1, 12), rng.randint(1, 28),
                             rng.randint(0, 23), rng.randint(0, 59), rng.randrange(0, 60, 2))


def short_name(rng):
    ext = rng.choice(SHORT_EXTS)
    return rng.choice(SHORT_BASES) + ("." + ext if ext else "")


def make_tree(rng, path):
    """A new image with a random tree; returns the volume."""
    fat = rng.choice([12, 16, 32])
    cluster = rng.choice([1, 1, 2, 4]) if fat != 32 else 1
    vol = fatimage.make_volume(path, fat, size_kb={12: 1440, 16: 16384, 32: 34 * 1024}[fat],
                               cluster_sectors=cluster,
                               label=rng.choice([None, "VOLUME", "LABEL12345"]))
    dirs = [""]
    for _ in range(rng.randint(1, 5)):
        parent = rng.choice(dirs)
        name = rng.choice(DIR_NAMES)
        path_name = (parent + "/" + name).lstrip("/")
        if path_name not in dirs and path_name.count("/") < 3:
            vol.mkdir(path_name)
            dirs.append(path_name)
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        for n, directory in enumerate(dirs):
            folder = tmp / str(n)
            folder.mkdir()
            names = set()
            for _ in range(rng.randint(0, 6)):
                names.add(rng.choice(LONG_NAMES) if rng.random() < 0.25 else short_name(rng))
            big = rng.random() < 0.3   # enough entries to spill over more than one cluster
            if big:
                names.update("F%03d.TXT" % i for i in range(rng.randint(20, 70)))
            taken = {d.rsplit("/", 1)[-1] for d in dirs}
            names = sorted({n.upper(): n for n in names if n.upper() not in taken}.values())
            for name in names:
                host = folder / name
                host.write_bytes(os.urandom(rng.choice([0, 1, 100, 600, 3000])))
                seconds = random_stamp(rng).replace(tzinfo=datetime.timezone.utc).timestamp()
                os.utime(host, (seconds, seconds))
            if names:
                vol._m("mcopy", "-m", "-D", "o", *[folder / name for name in names], vol._dos(directory) + "/")
            # Subdirectories made now land between the files' clusters: scattered directories.
            if (big or rng.random() < 0.4) and directory.count("/") < 2:
                late = (directory + "/LATE%d" % n).lstrip("/")
                vol.mkdir(late)
                dirs.append(late)
    growable = dirs[1:] + ([""] if fat == 32 else [])   # the FAT12/16 root has a fixed size
    if fat != 12 and growable and rng.random() < 0.5:
        # A name whose first byte is E5h, stored as 05h: no mtools spelling makes one.
        fatimage.add_empty_files(vol, rng.choice(growable), [b"\x05LPHA   TXT"],
                                 fatimage.pack(random_stamp(rng)))
    entries = [(d, e) for d in dirs for e in vol.entries(d) if e.short_name not in (".", "..")]
    # mtools cannot name the 05h entry: its attributes stay and it is never deleted.
    entries = [(d, e) for d, e in entries if e.raw[0] != 0x05]
    for directory, entry in rng.sample(entries, min(len(entries), rng.randint(0, 4))):
        target = (directory + "/" + entry.short_name).lstrip("/")
        if entry.attr & fatimage.ATTR_LABEL:
            continue
        flag = rng.choice(["+h", "+s", "+r", "+h +s", "-a"])
        vol.attrib(target, *flag.split())
    files = [(d, e) for d, e in entries if not e.attr & (fatimage.ATTR_DIRECTORY | fatimage.ATTR_LABEL)]
    for directory, entry in rng.sample(files, min(len(files), rng.randint(0, 2))):
        vol._m("mattrib", "-r", vol._dos((directory + "/" + entry.short_name).lstrip("/")))
        vol.delete((directory + "/" + entry.short_name).lstrip("/"))
    return vol


# --- Random command lines --------------------------------------------------------------------

def switch(rng, letter):
    return rng.choice("/-") + (letter if rng.random() < 0.5 else letter.lower())


def with_value(rng, letter, value):
    """An option and its value in one of the four spellings: one argument or two."""
    form = rng.randrange(4)
    if form == 0:
        return [switch(rng, letter) + value]
    if form == 3:
        return [switch(rng, letter), value]
    return [switch(rng, letter) + ":=" [form - 1] + value]


def time_option(rng):
    good = rng.random() < 0.9
    d, m, y = rng.randint(1, 31), rng.randint(1, 12), rng.randint(1980, 2107)
    hh, mm, ss = rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59)
    kind = rng.choice("TDGJV")
    if kind in "TD":
        value = "%02d%02d" % (m, d) + rng.choice(["", "%02d%02d" % (hh, mm), "%02d%02d%04d.%02d" % (hh, mm, y, ss)])
    elif kind == "G":
        value = rng.choice(["%d.%d.%d" % (d, m, y), "%02d%02d%02d" % (d, m, y % 100), "%d.%d." % (d, m)])
    elif kind == "J":
        value = "%02d-%02d-%02d" % (y % 100, m, d)
    else:
        value = rng.choice(["%d.%02d" % (hh, mm), "%d.%02d.%02d" % (hh, mm, ss), "%d" % rng.randint(0, 99)])
    if not good:
        value = rng.choice(["", "99.99.9999", "1x", value + "!", "13.13.", "0000"])
    return with_value(rng, kind, value)


def path_of(rng, vol, dirs):
    """A target: an entry, a wildcard or a name that does not exist, with some path in front."""
    directory = rng.choice(dirs)
    listing = vol.entries(directory)
    entries = [e.short_name for e in listing]
    subdirs = [e.short_name for e in listing if e.attr & fatimage.ATTR_DIRECTORY]
    last = rng.choice(subdirs) if subdirs and rng.random() < 0.3 else rng.choice(
        (entries or ["NOSUCH"]) * 3
        + ["*.*", "*", "*.TXT", "?.*", "F0*.TXT", "S*", "NOSUCH.TXT", "LONGFI~1.TEX", "notes.txt", "σ*.*",
           "readme", ".", "..", "Long File Name.text", "*.", "A?.*"])
    if rng.random() < 0.3:
        last = last.lower()
    parts = [p for p in directory.split("/") if p]
    if rng.random() < 0.15 and parts:
        parts.insert(rng.randrange(len(parts) + 1), rng.choice([".", "..", "NOSUCH"]))
    separator = rng.choice(["\\", "\\", "/"])
    text = separator.join(parts + [last])
    prefix = rng.choice(["", "", "\\", "C:", "C:\\"])
    return prefix + text


def command_line(rng, vol, dirs):
    args = []
    for _ in range(rng.randint(1, 7)):
        roll = rng.random()
        if roll < 0.45:
            args.append(path_of(rng, vol, dirs))
        elif roll < 0.65:
            args += time_option(rng)
        elif roll < 0.75:
            args.append(rng.choice(["/u", "-U", "/ux"]))
        elif roll < 0.82:
            args.append(rng.choice(["/i", "-I"]))
        elif roll < 0.88:
            source = path_of(rng, vol, dirs) if rng.random() < 0.8 else "NOSUCH.XYZ"
            args += with_value(rng, "F", source)
        elif roll < 0.94:
            args += [rng.choice("-/"), path_of(rng, vol, dirs)]
        elif roll < 0.97:
            args.append(rng.choice(["/x", "//", "-", "/"]))
        else:
            args.append(rng.choice(["/?", "/h"]))
    return args


# --- What a command line may stamp -----------------------------------------------------------

def targets(args):
    """The target arguments of a command line with the directory mode at each, as the run driver
    walks it (a superset: an option that ends the run is not recognised here)."""
    # The program sees each argument whole, blanks included; an empty one is no argument.
    args = [a for a in args if a]
    found, unix, i = [], False, 0
    while i < len(args):
        arg = args[i][:80]
        if arg[:1] in ("/", "-"):
            letter = arg[1:2]
            letter = letter.upper() if "a" <= letter <= "z" else letter
            if letter == "":
                i += 1
                found.append((args[i][:80] if i < len(args) else "", unix))
            elif letter == "U":
                unix = not unix
            elif letter not in ("?", "H", "I") and len(arg) == 2:
                i += 1   # the value is the next argument
        else:
            found.append((arg, unix))
        i += 1
    return found


def resolve_parent(vol, text, cwd):
    """The directory path (as fatimage takes it) that holds the target's last component, or None."""
    if text[1:2] == ":":
        if text[0].upper() != "C":
            return None
        text = text[2:]
    text = text.replace("/", "\\")   # DOS takes either separator, a leading one too
    parts = text.split("\\")
    current = [] if text.startswith("\\") else [p for p in cwd.split("/") if p]
    if text.startswith("\\"):
        parts = parts[1:]
    for part in parts[:-1]:
        if not part or "*" in part or "?" in part:
            return None
        if part == ".":
            continue   # "." stays where it is, at a root too, as on the DOS kernels
        listing = vol.entries("/".join(current))
        match = [e for e in listing if e.short_name.upper() == part.upper() and e.attr & fatimage.ATTR_DIRECTORY]
        if not match:
            return None
        if part == "..":
            current = current[:-1]
        else:
            current.append(match[0].short_name)
    if parts[-1] in (".", ".."):
        # "." last ("." alone, "SUB\.") is the directory before it, ".." its parent ("SUB\KID\.."
        # is SUB), found by its own entry in its parent (the root has none).
        if parts[-1] == "..":
            if not current:
                return None
            current = current[:-1]
        return "/".join(current[:-1]) if current else None
    return "/".join(current)


def dir_path_of(vol, parent, entry):
    """The path of the directory that a directory entry in `parent` refers to."""
    parts = [p for p in parent.split("/") if p]
    if entry.short_name == ".":
        return "/".join(parts)
    if entry.short_name == "..":
        return "/".join(parts[:-1])
    return "/".join(parts + [entry.short_name])


def allowed_entries(vol, args, run, cwd):
    """Every entry whose time and date words the run may have changed."""
    stamped_files = {line[len("Datei "):-len(" okay.")] for line in run.lines
                     if line.startswith("Datei ") and line.endswith(" okay.")}
    stamped_dirs = {line[len("Verzeichnis "):-len(" okay.")] for line in run.lines
                    if line.startswith("Verzeichnis ") and line.endswith(" okay.")}
    allowed = []
    for text, unix in targets(args):
        parent = resolve_parent(vol, text, cwd)
        if parent is None:
            continue
        for entry in vol.entries(parent):
            is_dir = entry.attr & fatimage.ATTR_DIRECTORY
            if entry.short_name in (stamped_dirs if is_dir else stamped_files):
                allowed.append(entry)
            # A "." or ".." that a wildcard finds is an entry of the directory searched: nothing
            # is listed through it.
            if not is_dir or entry.short_name not in stamped_dirs or entry.short_name in (".", ".."):
                continue
            inside = dir_path_of(vol, parent, entry)
            for own in vol.entries(inside):
                if own.short_name == "." or (own.short_name == ".." and not unix):
                    allowed.append(own)
                elif unix and own.attr & fatimage.ATTR_DIRECTORY and own.short_name not in (".", ".."):
                    child = (inside + "/" + own.short_name).lstrip("/")
                    allowed += [e for e in vol.entries(child) if e.short_name == ".."]
    return allowed


# --- The property ----------------------------------------------------------------------------

class Property(unittest.TestCase):
    def test_random_trees_and_command_lines(self):
        with fatimage.TempDir() as tmp:
            vol = None
            for round_number in range(ROUNDS):
                rng = random.Random("%d/%d" % (SEED, round_number))
                if round_number % ROUNDS_PER_IMAGE == 0:
                    vol = make_tree(rng, tmp / "tree.img")
                    self.before = vol.snapshot()
                dirs = [""] + [d for d in self.directories(vol)]
                cwd = rng.choice(dirs) if rng.random() < 0.3 else ""
                args = command_line(rng, vol, dirs)
                host = ["--cp437", "--image", vol.spec]
                if cwd:
                    host += ["--cd", "C:\\" + cwd.replace("/", "\\")]
                with self.subTest(seed=SEED, round=round_number, cwd=cwd, args=args):
                    self.check_run(vol, host, args, cwd)

    def check_run(self, vol, host, args, cwd):
        run = fatimage.run_kronset(host, args, env={"SOURCE_DATE_EPOCH": "1719835200"})
        self.assertIn(run.code, (0, 1, 255), run)
        if run.code != 255:
            failed = any(line.startswith("Fehler ") for line in run.lines)
            self.assertEqual(run.code, 1 if failed else 0, run)
        self.assertNotIn("Sanitizer", run.stderr)
        self.assertNotIn("runtime error", run.stderr)
        after = vol.snapshot()
        ranges = fatimage.changed_ranges(self.before, after)
        self.before = after
        if ranges:
            allowed = allowed_entries(vol, args, run, cwd)
            stray = fatimage.stray_ranges(ranges, allowed)
            self.assertEqual(stray, [], "bytes changed outside the reported entries' stamps; "
                             "output: %r" % run.lines[:20])
        vol.fsck()

    @staticmethod
    def directories(vol, path=""):
        for entry in vol.entries(path):
            if entry.attr & fatimage.ATTR_DIRECTORY and entry.short_name not in (".", ".."):
                child = (path + "/" + entry.short_name).lstrip("/")
                yield child
                yield from Property.directories(vol, child)


if __name__ == "__main__":
    unittest.main()
