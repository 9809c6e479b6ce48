#!/usr/bin/env python3
"""Benchmark: listing directories of 1,000, 10,000 and 60,000 entries on a FAT32 image.

A search step of the Linux backend should cost the same wherever it stands in a directory:
find-next resumes from the slot index and directory cluster kept in the find record, and a
directory's cluster chain is walked once and kept. The figures:

  - kronset_find_bench: nanoseconds per find step (best of several passes) over the whole
    listing, over its first and its last 1000 steps, and the slowest single step;
  - the real binary: wall time of `kronset /u DIR` (stamps DIR and lists all its entries) and of
    `kronset /f DIR\\*.XYZ` (one search that scans the whole directory and finds nothing);
  - how often one run opens the image (strace, when installed).

    bench/find_listing.py [--build BUILD_DIR] [--work WORK_DIR]

The image is made once (mtools needs a few minutes for 60,000 files) and kept in WORK_DIR.
"""

import argparse
import json
import pathlib
import shutil
import subprocess
import time

from benchlib import add_build_option, build_file, fatimage

SIZES = [1000, 10000, 60000]


def directory(size):
    return "D%dK" % (size // 1000)


def make_image(path):
    marker = path.with_suffix(".done")
    if marker.exists():
        return fatimage.Volume(path)
    print("making %s (once) ..." % path, flush=True)
    vol = fatimage.make_volume(path, 32, size_kb=256 * 1024)
    for size in SIZES:
        vol.mkdir(directory(size))
        vol.put_many(directory(size), ["F%07d.TXT" % i for i in range(size)])
    marker.touch()
    return vol


def best_wall_time(args, runs=3):
    best = None
    for _ in range(runs):
        start = time.monotonic()
        subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        elapsed = time.monotonic() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def image_opens(kronset, image, program_args):
    if not shutil.which("strace"):
        return None
    trace = subprocess.run(["strace", "-f", "-e", "trace=open,openat", kronset, "--image", str(image)]
                           + program_args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return sum(1 for line in trace.stderr.decode().splitlines() if str(image) in line)


def main():
    parser = argparse.ArgumentParser()
    add_build_option(parser)
    parser.add_argument("--work", default="/tmp/kronset-bench")
    options = parser.parse_args()
    bench = build_file(options, "bench/kronset_find_bench")
    kronset = build_file(options, "kronset")
    work = pathlib.Path(options.work)
    work.mkdir(parents=True, exist_ok=True)
    image = work / "fat32.img"
    vol = make_image(image)
    lay = vol.layout
    print("FAT32, %d sectors, %d-byte clusters" % (lay.total_sectors, lay.cluster_bytes))
    print()
    print("%-7s %8s %10s %10s %10s %10s %12s %12s" % (
        "entries", "steps", "ns/step", "first1000", "last1000", "slowest_us", "kronset_/u_s", "/f_scan_s"))
    for size in SIZES:
        name = directory(size)
        found = json.loads(subprocess.run([str(bench), str(image), name + "\\*.*", "5"],
                                          stdout=subprocess.PIPE, check=True).stdout)
        listing = best_wall_time([kronset, "--image", str(image), "/u", name])
        scan = best_wall_time([kronset, "--image", str(image), "/f", name + "\\*.XYZ"])
        print("%-7d %8d %10.0f %10.0f %10.0f %10.1f %12.3f %12.3f" % (
            size, found["matches"], found["ns_per_step"], found["ns_first_1000"], found["ns_last_1000"],
            found["slowest_step_us"], listing, scan))
    opens = image_opens(kronset, image, ["/u", directory(SIZES[-1]), "/f", directory(SIZES[0]) + "\\F0000001.TXT"])
    if opens is not None:
        print()
        print("opens of the image in one run (a listing and a /f search): %d" % opens)


if __name__ == "__main__":
    main()
