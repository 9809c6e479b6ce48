#!/usr/bin/env python3
"""Many names typed whole in one directory: `xargs kronset` with NAMES names (each an entry of a
directory of ENTRIES files, picked at random, repeats allowed) on a FAT32 image, the processor
time (user + system of the whole xargs pipeline) as the median of RUNS runs, and with --before
BUILD the same runs of that build, taken in turn.

    bench/many_names.py [--build DIR] [--before DIR] [--names 100000] [--entries 20000] [--runs 5]
"""

import argparse
import datetime
import os
import random
import shutil
import subprocess
import tempfile

from benchlib import add_build_option, build_file, fatimage, load, median


def processor_seconds(args):
    """User plus system seconds of a command and its children, output discarded."""
    before = os.times()
    subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    after = os.times()
    return (after.children_user - before.children_user) + (after.children_system - before.children_system)


def main():
    parser = argparse.ArgumentParser()
    add_build_option(parser)
    parser.add_argument("--before", metavar="DIR", help="a build to compare with, run in turn")
    parser.add_argument("--names", type=int, default=100000)
    parser.add_argument("--entries", type=int, default=20000)
    parser.add_argument("--runs", type=int, default=5)
    options = parser.parse_args()
    builds = [("after", build_file(options, "kronset"))]
    if options.before:
        builds.insert(0, ("before", os.path.join(os.path.abspath(options.before), "kronset")))
    with tempfile.TemporaryDirectory(prefix="kronset-bench-") as tmp:
        base = os.path.join(tmp, "base.img")
        vol = fatimage.make_volume(base, 32, size_kb=65536)
        vol.mkdir("D")
        entries = ["F%07d.TXT" % k for k in range(options.entries)]
        fatimage.add_empty_files(vol, "D", entries, fatimage.pack(datetime.datetime(1999, 1, 1)))
        rng = random.Random(1)
        listing = os.path.join(tmp, "names")
        with open(listing, "w") as f:
            f.write("".join(rng.choice(entries) + "\n" for _ in range(options.names)))
        work = os.path.join(tmp, "work.img")
        print("%d names on %d entries; load %s" % (options.names, options.entries, load()))
        times = {label: [] for label, _ in builds}
        for run in range(options.runs):
            for label, kronset in builds:
                shutil.copy(base, work)
                times[label].append(processor_seconds(
                    ["xargs", "-a", listing, kronset, "-q", "--image", work, "--cd", "C:\\D",
                     "/g%d.1.2000" % (1 + run % 2), "/v12.00.00"]))
        for label, _ in builds:
            print("%-6s median %.3f s processor (min %.3f, max %.3f)" % (
                label, median(times[label]), min(times[label]), max(times[label])))
        print("load after: %s" % load())
        vol.fsck()


if __name__ == "__main__":
    main()
