#!/usr/bin/env python3
"""Host folder drive with many files: how long a run takes to list, search and stamp them.

    bench/folder_files.py [--build BUILD_DIR] [--files 60000] [--runs 3]

Half the files have valid 8.3 names, half long names that get aliases. Three runs are timed (the
best of --runs each): a search that matches nothing (one listing of the folder), /f on the last
file (a listing and a lookup), and /g1.1.2000 "*.TXT", which stamps every file through its handle
(one listing, then one open, set time and close per file, each a constant-time lookup).
"""

import argparse
import os
import subprocess
import tempfile
import time

from benchlib import add_build_option, build_file


def timed(kronset, folder, args, status, runs):
    """The best time of RUNS runs that end with STATUS, and the lines of the output."""
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        p = subprocess.run([kronset, *args], cwd=folder, capture_output=True)
        elapsed = time.perf_counter() - start
        if p.returncode != status:
            raise SystemExit("%s: exit %d, not %d: %s" % (" ".join(args), p.returncode, status, p.stderr.decode()))
        best = elapsed if best is None else min(best, elapsed)
    return best, (p.stdout + p.stderr).count(b"\n")


def main():
    parser = argparse.ArgumentParser()
    add_build_option(parser)
    parser.add_argument("--files", type=int, default=60000)
    parser.add_argument("--runs", type=int, default=3)
    options = parser.parse_args()
    kronset = build_file(options, "kronset")
    with tempfile.TemporaryDirectory(prefix="kronset-bench-") as folder:
        for i in range(options.files):
            name = "F%07d.TXT" % i if i % 2 else "Long file name number %07d.txt" % i
            open(os.path.join(folder, name), "wb").close()
        print("%d files, best of %d runs" % (options.files, options.runs))
        # The search that matches nothing reports its target as not found: exit 1.
        for label, args, status in [("search, no match", ["NOSUCH.*"], 1),
                                    ("/f on one file", ["/f", "F%07d.TXT" % (options.files - 1), "/i"], 0),
                                    ("stamp every file", ["/g1.1.2000", "*.TXT"], 0)]:
            seconds, lines = timed(kronset, folder, args, status, options.runs)
            print("%-18s %7.3f s  %6d lines  %8.1f us per file" % (label, seconds, lines,
                                                                    seconds * 1e6 / options.files))


if __name__ == "__main__":
    main()
