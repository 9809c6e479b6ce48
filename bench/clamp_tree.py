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
back from a pristine copy and the folder's times are set again (not timed); a last pair of runs
on the clamped tree, where nothing is later, shows what the walk alone costs. Medians of R runs.
"""

import argparse
import os
import pathlib
import shutil
import subprocess

from benchlib import ROOT, fatimage, load, median, wall_times

DIRECTORIES = 2000
FILES_EACH = 49
EPOCH = 946684800                                        # 2000-01-01 00:00:00 UTC
OLD = fatimage.pack(fatimage._dt.datetime(1999, 9, 9))
NEW = fatimage.pack(fatimage._dt.datetime(2001, 1, 1))
OLD_SECONDS, NEW_SECONDS = 936835200, 978307200


def file_stamp(k, shape):
    return NEW if shape == "all" or k % 2 == 0 else OLD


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


def make_folder(path):
    if path.exists():
        shutil.rmtree(path)
    for k in range(DIRECTORIES):
        d = path / ("D%04d" % k)
        d.mkdir(parents=True)
        for n in range(FILES_EACH):
            (d / ("F%07d.TXT" % n)).touch()
    return path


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
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--work", default="/tmp/kronset-bench-clamp")
    parser.add_argument("--runs", type=int, default=5)
    options = parser.parse_args()
    kronset = str(pathlib.Path(options.build) / "kronset")
    work = pathlib.Path(options.work)
    work.mkdir(parents=True, exist_ok=True)
    folder = make_folder(work / "tree")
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
            vol = fatimage.copy(pristine, image)
            set_folder_times(folder, shape)
            k += wall_times(clamp[:1] + ["--image", str(image)] + clamp[1:], 1, warmup=0)
            t += wall_times(find, 1, warmup=0)
        vol.fsck()
        later = [e for e in vol.entries("T/D0000") if e.stamp > fatimage.pack(fatimage._dt.datetime(2000, 1, 1))]
        assert not later, later
        # The tree is clamped now: nothing is later, nothing is written.
        before = vol.snapshot()
        k0 = wall_times(clamp[:1] + ["--image", str(image)] + clamp[1:], options.runs, warmup=0)
        t0 = wall_times(find, options.runs, warmup=0)
        assert vol.snapshot() == before
        rows.append((shape, median(k), median(t), median(k0), median(t0)))
    print("load after: %s" % load())
    print()
    print("| entries later than the epoch | kronset --clamp, image (s) | find -newer -exec touch (s) "
          "| find / kronset | nothing later: kronset (s) | nothing later: find (s) |")
    print("|---|---:|---:|---:|---:|---:|")
    for shape, k, t, k0, t0 in rows:
        what = "all 100,000" if shape == "all" else "2,000 directories and every other file (52,000)"
        print("| %s | %.3f | %.3f | %.1f | %.3f | %.3f |" % (what, k, t, t / k, k0, t0))


if __name__ == "__main__":
    main()
