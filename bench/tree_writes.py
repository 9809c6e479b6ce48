#!/usr/bin/env python3
"""Benchmark: what a run over the tree of stamp_tree.py (100,000 entries in 2,000 directories of a
FAT32 image) does to the disk, counted from outside: write calls and byte runs per changed
sector, locks, and bytes read against the bytes of the directories.

    bench/tree_writes.py [--build BUILD_DIR] [--work WORK_DIR] [--dirs N] [--files N]
                         [--label TEXT] [-- EXTRA KRONSET ARGUMENTS ...]

The run is `kronset --image IMG --cd C:\\T --recursive --all-stamps [EXTRA] /g1.1.2000 /v12.00.00
*.*` under `strace -f` (pread64, pwrite64, pwritev, io_uring_enter, flock). Figures:
  - changed sectors: 512-byte sectors of the image that differ after the run (the image is read
    before and after, from outside);
  - write calls: pwrite64 + pwritev calls + io_uring_enter calls that submitted writes, per
    changed sector;
  - runs: separate byte runs written (each pwrite, or each write entry of a submission), per
    changed sector, and the runs of changed bytes in the image (the least there can be);
  - flock calls; bytes read by pread64 against the bytes of all directory clusters of the tree.
Extra arguments go to kronset before the program's own (for instance a host option that decides
per field whether a stamp is written); --label names the row. The image is made afresh for each
invocation, so the first run writes every stamp.
"""

import argparse
import pathlib
import re
import subprocess

from benchlib import ROOT, fatimage, load
import stamp_tree

SECTOR = 512


def changed_sectors(before, after):
    """The sectors in which two snapshots differ, and the runs of changed bytes."""
    ranges = fatimage.changed_ranges(before, after)
    sectors = set()
    for start, end in ranges:
        for s in range(start // SECTOR, (end - 1) // SECTOR + 1):
            sectors.add(s)
    return sectors, len(ranges)


def traced(args, log):
    subprocess.run(["strace", "-f", "-qq", "-e", "trace=pread64,pwrite64,pwritev,pwritev2,io_uring_enter,flock",
                    "-o", str(log)] + args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    calls = {"pread64": 0, "pwrite64": 0, "pwritev": 0, "io_uring_enter": 0, "flock": 0}
    read_bytes = ring_entries = 0
    for line in log.read_text().splitlines():
        m = re.match(r"\d+\s+(\w+)\((.*)\)\s+=\s+(-?\d+)", line)
        if not m:
            continue
        name, params, result = m.group(1), m.group(2), int(m.group(3))
        name = "pwritev" if name == "pwritev2" else name
        if name not in calls:
            continue
        if name == "io_uring_enter":
            submitted = int(params.split(",")[1])
            if submitted == 0:
                continue
            ring_entries += submitted
        calls[name] += 1
        if name == "pread64" and result > 0:
            read_bytes += result
    return calls, read_bytes, ring_entries


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--work", default="/tmp/kronset-bench-tree-writes")
    parser.add_argument("--dirs", type=int, default=stamp_tree.DIRECTORIES)
    parser.add_argument("--files", type=int, default=stamp_tree.FILES_EACH)
    parser.add_argument("--label", default="--recursive --all-stamps")
    parser.add_argument("extra", nargs="*", help="further kronset host options (after --)")
    options = parser.parse_args()
    stamp_tree.DIRECTORIES, stamp_tree.FILES_EACH = options.dirs, options.files
    kronset = str(pathlib.Path(options.build) / "kronset")
    work = pathlib.Path(options.work)
    work.mkdir(parents=True, exist_ok=True)
    image, entries = stamp_tree.make_tree_image(work / "tree.img")
    vol = fatimage.Volume(image)
    cluster = vol.layout.cluster_bytes
    rounded = lambda n: -(-n * 32 // cluster) * cluster   # noqa: E731  (entries to whole clusters)
    dir_bytes = options.dirs * rounded(options.files + 2) + rounded(options.dirs + 2)

    print("load before: %s" % load())
    before = vol.snapshot()
    calls, read_bytes, ring_entries = traced(
        [kronset, "--image", str(image), "--cd", "C:\\T", "--recursive", "--all-stamps"] + options.extra +
        ["--", "/g1.1.2000", "/v12.00.00", "*.*"], work / "strace.log")
    sectors, byte_runs = changed_sectors(before, vol.snapshot())
    print("load after: %s" % load())
    vol.fsck()

    write_calls = calls["pwrite64"] + calls["pwritev"] + calls["io_uring_enter"]
    runs = calls["pwrite64"] + calls["pwritev"] + ring_entries
    n = max(len(sectors), 1)
    print()
    print("| run | entries | changed sectors | write calls | write calls per changed sector | runs written"
          " | runs per changed sector | changed byte runs | flock calls | read (MB) | directories (MB) |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    print("| %s | %d | %d | %d | %.2f | %d | %.2f | %d | %d | %.1f | %.1f |" % (
        options.label, entries, len(sectors), write_calls, write_calls / n, runs, runs / n, byte_runs,
        calls["flock"], read_bytes / 1e6, dir_bytes / 1e6))


if __name__ == "__main__":
    main()
