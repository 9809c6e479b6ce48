"""Writes KRONSET.ZIP, the FreeDOS package of KRONSET.COM, from a build tree:

  APPINFO/KRONSET.LSM        the package's description (Begin3 ... End)
  BIN/KRONSET.COM
  DOC/KRONSET/KRONSET.TXT    the DOS manual (doc/kronset-dos.txt in code page 437, CR LF)
  DOC/KRONSET/LICENSE.TXT
  NLS/KRONSET.LL             every catalogue the build made
  SOURCE/KRONSET/SOURCES.ZIP the source tree (git's list of files where the tree is a checkout)

Reproducible: every member and every file in SOURCES.ZIP has the same stamp (SOURCE_DATE_EPOCH
where it is set, else the man page's date), they come in a fixed order, with fixed attributes and
no extra fields, so two builds of one tree give the same bytes.

usage: dos_package.py SOURCE_DIR BUILD_DIR VERSION OUT.ZIP
"""
import io
import os
import re
import subprocess
import sys
import time
import zipfile


def stamp(source):
    """The one date and time of every member: SOURCE_DATE_EPOCH (UTC), else the man page's date."""
    epoch = os.environ.get("SOURCE_DATE_EPOCH", "")
    if epoch.isdigit():
        t = time.gmtime(max(int(epoch), 315532800))
        return (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec & ~1)
    header = open(os.path.join(source, "doc", "kronset.1"), encoding="utf-8").readline()
    y, m, d = map(int, re.search(r"(\d{4})-(\d\d)-(\d\d)", header).groups())
    return (y, m, d, 12, 0, 0)


def zip_bytes(members, when):
    """A ZIP of MEMBERS ((name, bytes) pairs, in this order), deflated, all stamped WHEN."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data in members:
            info = zipfile.ZipInfo(name, date_time=when)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0          # MS-DOS
            info.external_attr = 0x20       # the archive bit, as DOS sets it
            z.writestr(info, data, compresslevel=9)
    return out.getvalue()


def source_files(source):
    """The tree's files, relative and sorted: git's list where it is a checkout, else every file
    but build trees and version-control folders."""
    try:
        listed = subprocess.run(["git", "-C", source, "ls-files", "-z"], capture_output=True, check=True)
        names = [n for n in listed.stdout.decode().split("\0") if n]
    except (OSError, subprocess.CalledProcessError):
        names = []
        for folder, dirs, files in os.walk(source):
            dirs[:] = [d for d in dirs if not d.startswith((".git", "build"))]
            names += [os.path.relpath(os.path.join(folder, f), source) for f in files]
    return sorted(n for n in names if os.path.isfile(os.path.join(source, n)))


def dos_text(text):
    return text.replace("\r\n", "\n").replace("\n", "\r\n").encode("cp437")


def lsm(version, when):
    fields = [
        ("Title", "kronset"),
        ("Version", version),
        ("Entered-date", "%04d-%02d-%02d" % when[:3]),
        ("Description", "Sets the date and time stamps of files and of directories on FAT12, "
                        "FAT16 and FAT32 drives"),
        ("Keywords", "date, time, stamp, touch, file, directory, FAT, FAT32"),
        ("Author", "the kronset authors <kronset@kronset.org>"),
        ("Maintained-by", "the kronset authors <kronset@kronset.org>"),
        ("Primary-site", "https://kronset.org/"),
        ("Original-site", "https://kronset.org/"),
        ("Platforms", "DOS (MS-DOS 4.0 and later, FreeDOS, Enhanced DR-DOS, Windows 9x), Linux"),
        ("Copying-policy", "MIT"),
    ]
    return dos_text("Begin3\n" + "".join("%-15s %s\n" % (k + ":", v) for k, v in fields) + "End\n")


def main(source, build, version, out):
    when = stamp(source)

    def read(*path):
        with open(os.path.join(*path), "rb") as f:
            return f.read()

    sources = zip_bytes([(n, read(source, n)) for n in source_files(source)], when)
    nls = os.path.join(build, "NLS")
    members = [
        ("APPINFO/KRONSET.LSM", lsm(version, when)),
        ("BIN/KRONSET.COM", read(build, "KRONSET.COM")),
        ("DOC/KRONSET/KRONSET.TXT", dos_text(read(source, "doc", "kronset-dos.txt").decode("utf-8"))),
        ("DOC/KRONSET/LICENSE.TXT", dos_text(read(source, "LICENSE").decode("utf-8"))),
    ]
    members += [("NLS/" + n, read(nls, n)) for n in sorted(os.listdir(nls)) if n.startswith("KRONSET.")]
    members.append(("SOURCE/KRONSET/SOURCES.ZIP", sources))
    # Written whole, then put in place: a reader never sees half a package.
    with open(out + ".part", "wb") as f:
        f.write(zip_bytes(members, when))
    os.replace(out + ".part", out)


if __name__ == "__main__":
    main(*sys.argv[1:])
