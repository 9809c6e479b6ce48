#!/usr/bin/env python3
"""Benchmark: clamping a tree of 100,000 entries in 2,000 directories to SOURCE_DATE_EPOCH,
against `find -newer -exec touch` over the same tree in a host folder.

    bench/clamp_tree.py [--build BUILD_DIR] [--work WORK_DIR] [--runs R]

  - kronset: `SOURCE_DATE_EPOCH=946684800 kronset --image IMG --cd C:\\T --recursive --all-stamps
    --clamp *.*` on a FAT32 image (4 KB clusters) whose directory T holds 2,000 directories of 49
    files each (2,000 + 98,000 entries, without "." and ".."), written straight into the image;
  - find: `find DIR -newer REF -exec touch -h -d @946684800 {} +` over the same tree in a host
    folder on the same file system, REF a file whose modification time is the epoch.
Two shapes: every entry later than the epoch (all of them come down), and every other file
later (half of the files come down, the others stay). Before each timed run the image is put
back from a pristine copy and the folder's times are set again, and both are synced to the disk
(not timed: kronset flushes what it wrote before it ends, and the copy's writes are not its own); a last pair of runs
on the clamped tree, where nothing is later, shows what the walk alone costs. Medians of R runs:
wall time and processor time (user and system of the command and all it started).
"""

import argparse
import os
import pathlib
import resource
import subprocess
import time

from benchlib import add_build_option, build_file, fatimage, load, median
from stamp_tree import DIRECTORIES, FILES_EACH, make_tree_folder

EPOCH = 946684800                                        # 2000-01-01 00:00:00 UTC
OLD = fatimage.pack(fatimage._dt.datetime(1999, 9, 9))
NEW = fatimage.pack(fatimage._dt.datetime(2001, 1, 1))
OLD_SECONDS, NEW_SECONDS = 936835200, 978307200


def file_stamp(k, shape):
    return NEW if shape == "all" or k % 2 == 0 else OLD


def timed(args):
    """Wall time and processor time (user and system, of the command and every process it
    started) of one run: on a machine shared with other work the second tells what the run
    itself costs."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    result = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if result.returncode != 0:
        raise RuntimeError("%s: exit %d: %s" % (args[0], result.returncode, result.stderr.decode()))
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def make_image(path, shape):
    vol = fatimage.make_volume(path, 32, size_kb=512 * 1024, cluster_sectors=8)
    vol.mkdir("T")
    fatimage.add_directories(vol, "T", ["D%04d" % k for k in range(DIRECTORIES)], NEW)
    builder = fatimage._DirectBuilder(vol)
    try:
        for entry in vol.entries("T")[2:]:
            builder.append(entry.cluster, b"".join(
                fatimage.raw_entry(fatimage.short_name11("F%07d.TXT" % n), fatimage.ATTR_ARCHIVE,
                                   file_stamp(n, shape)) for n in range(FILES_EACH)))
    finally:
        builder.close()
    vol.fsck()
    return vol


def set_folder_times(path, shape):
    for k in range(DIRECTORIES):
        d = path / ("D%04d" % k)
        for n in range(FILES_EACH):
            seconds = NEW_SECONDS if shape == "all" or n % 2 == 0 else OLD_SECONDS
            os.utime(d / ("F%07d.TXT" % n), (seconds, seconds))
        os.utime(d, (NEW_SECONDS, NEW_SECONDS))
    os.utime(path, (NEW_SECONDS, NEW_SECONDS))


def main():
    parser = argparse.ArgumentParser()
    add_build_option(parser)
    parser.add_argument("--work", default="/tmp/kronset-bench-clamp")
    parser.add_argument("--runs", type=int, default=5)
    options = parser.parse_args()
    kronset = build_file(options, "kronset")
    work = pathlib.Path(options.work)
    work.mkdir(parents=True, exist_ok=True)
    folder = make_tree_folder(work / "tree")
    reference = work / "ref"
    reference.touch()
    os.utime(reference, (EPOCH, EPOCH))
    os.environ["TZ"] = "UTC"
    os.environ["SOURCE_DATE_EPOCH"] = str(EPOCH)
    clamp = [kronset, "--cd", "C:\\T", "--recursive", "--all-stamps", "--clamp", "*.*"]
    find = ["find", str(folder), "-newer", str(reference), "-exec", "touch", "-h", "-d", "@%d" % EPOCH,
            "{}", "+"]

    print("load before: %s" % load())
    rows = []
    for shape in ("all", "half"):
        pristine = make_image(work / ("pristine-%s.img" % shape), shape)
        image = work / "clamp.img"
        k, t = [], []
        for _ in range(options.runs):
            subprocess.run(["cp", "--sparse=always", str(pristine.path), str(image)], check=True)
            vol = fatimage.Volume(image)
            set_folder_times(folder, shape)
            os.sync()   # the copy's own writes are not the run's to flush
            k.append(timed(clamp[:1] + ["--image", str(image)] + clamp[1:]))
            t.append(timed(find))
        vol.fsck()
        later = [e for e in vol.entries("T/D0000") if e.stamp > fatimage.pack(fatimage._dt.datetime(2000, 1, 1))]
        assert not later, later
        # The tree is clamped now: nothing is later, nothing is written.
        before = vol.snapshot()
        k0, t0 = [], []
        for _ in range(options.runs):
            k0.append(timed(clamp[:1] + ["--image", str(image)] + clamp[1:]))
            t0.append(timed(find))
        assert vol.snapshot() == before
        rows.append((shape, k, t, k0, t0))
    print("load after: %s" % load())
    print()
    print("Medians, wall time (processor time: user and system, with the processes started) in s.")
    print()
    print("| entries later than the epoch | kronset --clamp, image | find -newer -exec touch | find / kronset "
          "(processor) | nothing later: kronset | nothing later: find |")
    print("|---|---:|---:|---:|---:|---:|")

    def cell(runs):
        return "%.3f (%.3f)" % (median([w for w, _ in runs]), median([c for _, c in runs]))

    for shape, k, t, k0, t0 in rows:
        what = "all 100,000" if shape == "all" else "2,000 directories and every other file (52,000)"
        ratio = median([c for _, c in t]) / median([c for _, c in k])
        print("| %s | %s | %s | %.1f | %s | %s |" % (what, cell(k), cell(t), ratio, cell(k0), cell(t0)))


if __name__ == "__main__":
    main()
