#!/usr/bin/env python3
"""Benchmark: system calls per entry, counted by `strace -c -f`, for the runs of stamp_files.py
(10,000 files of one directory) and stamp_tree.py (a tree of 2,000 directories), beside GNU touch.

    bench/syscall_counts.py [--build BUILD_DIR] [--work WORK_DIR]

Prints, for each run, the calls per entry in all and the five most frequent calls per entry.
`--build` may name the build of an older version, for a figure before a change.
"""

import argparse
import pathlib
import subprocess

from benchlib import add_build_option, build_file
from stamp_files import make_folder, make_image
from stamp_tree import make_tree_folder, make_tree_image

FILES = 10000


def counts(args, cwd=None):
    """{syscall: calls} of one run under strace -c -f."""
    out = subprocess.run(["strace", "-c", "-f", "-o", "/dev/stderr"] + args, cwd=cwd,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True).stderr.decode()
    result = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 5 and parts[0][0].isdigit() and parts[-1] != "total":
            result[parts[-1]] = int(parts[3])
    return result


def show(title, calls, entries):
    total = sum(calls.values())
    top = sorted(calls.items(), key=lambda kv: -kv[1])[:5]
    print("| %s | %d | %.2f | %s |" % (title, total, total / entries,
                                       ", ".join("%s %.2f" % (n, c / entries) for n, c in top)))


def main():
    parser = argparse.ArgumentParser()
    add_build_option(parser)
    parser.add_argument("--work", default="/tmp/kronset-bench-syscalls")
    parser.add_argument("--tree", action="store_true", help="also the tree of 2,000 directories")
    options = parser.parse_args()
    kronset = build_file(options, "kronset")
    work = pathlib.Path(options.work)
    work.mkdir(parents=True, exist_ok=True)

    vol, names = make_image(work / "files.img", FILES)
    listing = make_folder(work / "folder", names)
    print("| run | calls | per entry | most frequent, per entry |")
    print("|---|---:|---:|---|")
    show("kronset, image, %d files" % FILES,
         counts([kronset, "--image", str(vol.path), "--cd", "C:\\BENCH", "/g2.1.2000", "/v12.00.00", "*.TXT"]),
         FILES)
    show("kronset, host folder, %d files" % FILES,
         counts([kronset, "/g1.1.2000", "/v12.00.00", "*.TXT"], cwd=work / "folder"), FILES)
    show("GNU touch (xargs), %d files" % FILES,
         counts(["xargs", "-0", "-a", str(listing), "touch", "-d", "@946728000", "--"], cwd=work / "folder"),
         FILES)
    if options.tree:
        image, entries = make_tree_image(work / "tree.img")
        folder = make_tree_folder(work / "tree")
        show("kronset --recursive --all-stamps, image, %d entries" % entries,
             counts([kronset, "--image", str(image), "--cd", "C:\\T", "--recursive", "--all-stamps",
                     "/g2.1.2000", "/v12.00.00", "*.*"]), entries)
        show("find -exec touch, host folder, %d entries" % entries,
             counts(["find", str(folder), "-exec", "touch", "-d", "@946728000", "{}", "+"]), entries)


if __name__ == "__main__":
    main()
