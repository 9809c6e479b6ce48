#!/usr/bin/env python3
"""Benchmark: listing a whole tree of 100,000 entries in 2,000 directories with every stamp,
against the only other listing of an image, `mdir -/ -a`.

    bench/list_tree.py [--build BUILD_DIR] [--work WORK_DIR] [--runs R]

  - kronset: `kronset --image IMG --cd C:\\T --list --recursive *.*` (and with `--json`) on the
    FAT32 image of stamp_tree.py (4 KB clusters; T holds 2,000 directories of 49 files each:
    2,000 + 98,000 entries, without "." and ".."), output to a pipe that discards it;
  - mdir: `mdir -/ -a -i IMG ::/T`, which shows the same entries (minutes only, no creation or
    access stamps, no "." and ".." stamps).
Medians of R runs (after one untimed run each), taken in turn. Output goes to /dev/null.
"""

import argparse
import os
import pathlib

from benchlib import add_build_option, build_file, load, median, wall_times
from stamp_tree import make_tree_image


def main():
    parser = argparse.ArgumentParser()
    add_build_option(parser)
    parser.add_argument("--work", default="/tmp/kronset-bench-tree")
    parser.add_argument("--runs", type=int, default=7)
    options = parser.parse_args()
    kronset = build_file(options, "kronset")
    work = pathlib.Path(options.work)
    work.mkdir(parents=True, exist_ok=True)
    image, entries = make_tree_image(work / "list-tree.img")
    mtools = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    os.environ.update(mtools)

    print("load before: %s" % load())
    table, as_json, listing = [], [], []
    for run in range(-1, options.runs):
        k1 = wall_times([kronset, "--image", str(image), "--cd", "C:\\T", "--list", "--recursive", "*.*"], 1,
                        warmup=0)
        j1 = wall_times([kronset, "--image", str(image), "--cd", "C:\\T", "--list", "--json", "--recursive",
                         "*.*"], 1, warmup=0)
        m1 = wall_times(["mdir", "-/", "-a", "-i", str(image), "::/T"], 1, warmup=0)
        if run >= 0:
            table, as_json, listing = table + k1, as_json + j1, listing + m1
    print("load after: %s" % load())
    print()
    print("| entries | kronset --list (s) | kronset --list --json (s) | mdir -/ -a (s) | mdir / kronset |")
    print("|---:|---:|---:|---:|---:|")
    print("| %d | %.3f | %.3f | %.3f | %.1f |" % (entries, median(table), median(as_json), median(listing),
                                                 median(listing) / median(table)))


if __name__ == "__main__":
    main()
