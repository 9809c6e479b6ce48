#!/usr/bin/env python3
"""Benchmark: a whole tree of 100,000 entries in 2,000 directories, every stamp of every entry,
against `find -exec touch` over the same tree in a host folder.

    bench/stamp_tree.py [--build BUILD_DIR] [--work WORK_DIR] [--runs R]

  - kronset: `kronset --image IMG --cd C:\\T --recursive --all-stamps /g1.1.2000 /v12.00.00 *.*`
    on a FAT32 image (4 KB clusters) whose directory T holds 2,000 directories of 49 files each
    (2,000 + 98,000 entries, without "." and ".."), written straight into the image;
  - find: `find DIR -exec touch -d @946728000 {} +` over the same tree in a host folder on the
    same file system (every file and directory, DIR included);
  - for comparison: kronset on that host folder, `--recursive --all-stamps *.*` (files only:
    a host folder's directories have no sector to rewrite).
Medians of R runs (after one untimed run each), taken in turn; kronset alternates two dates so
that each run writes every stamp.
"""

import argparse
import pathlib
import shutil

from benchlib import add_build_option, build_file, fatimage, load, median, wall_times

DIRECTORIES = 2000
FILES_EACH = 49
OLD = fatimage.pack(fatimage._dt.datetime(1999, 9, 9))


def make_tree_image(path):
    """The image and its number of entries (without "." and "..")."""
    vol = fatimage.make_volume(path, 32, size_kb=512 * 1024, cluster_sectors=8)
    vol.mkdir("T")
    names = ["D%04d" % k for k in range(DIRECTORIES)]
    fatimage.add_directories(vol, "T", names, OLD)
    files = ["F%07d.TXT" % k for k in range(FILES_EACH)]
    builder = fatimage._DirectBuilder(vol)
    try:
        for entry in vol.entries("T")[2:]:
            builder.append(entry.cluster, b"".join(
                fatimage.raw_entry(fatimage.short_name11(n), fatimage.ATTR_ARCHIVE, OLD) for n in files))
    finally:
        builder.close()
    vol.fsck()
    return vol.path, DIRECTORIES * (1 + FILES_EACH)


def make_tree_folder(path):
    if path.exists():
        shutil.rmtree(path)
    for k in range(DIRECTORIES):
        d = path / ("D%04d" % k)
        d.mkdir(parents=True)
        for n in range(FILES_EACH):
            (d / ("F%07d.TXT" % n)).touch()
    return path


def main():
    parser = argparse.ArgumentParser()
    add_build_option(parser)
    parser.add_argument("--work", default="/tmp/kronset-bench-tree")
    parser.add_argument("--runs", type=int, default=7)
    options = parser.parse_args()
    kronset = build_file(options, "kronset")
    work = pathlib.Path(options.work)
    work.mkdir(parents=True, exist_ok=True)
    image, entries = make_tree_image(work / "tree.img")
    folder = make_tree_folder(work / "tree")

    print("load before: %s" % load())
    k, t, f = [], [], []
    for run in range(-1, options.runs):
        k1 = wall_times([kronset, "--image", str(image), "--cd", "C:\\T", "--recursive", "--all-stamps",
                         "/g%d.1.2000" % (1 + run % 2), "/v12.00.00", "*.*"], 1, warmup=0)
        t1 = wall_times(["find", str(folder), "-exec", "touch", "-d", "@946728000", "{}", "+"], 1, warmup=0)
        # A host folder's directories have no entry to stamp: each gives an error line, and the
        # run ends with 1.
        f1 = wall_times([kronset, "--recursive", "--all-stamps", "/g1.1.2000", "/v12.00.00", "*.*"], 1,
                        cwd=folder, warmup=0, exits=(0, 1))
        if run >= 0:
            k, t, f = k + k1, t + t1, f + f1
    print("load after: %s" % load())
    fatimage.Volume(image).fsck()
    print()
    print("| entries | kronset, image (s) | find -exec touch (s) | find / kronset | kronset, host folder (s) |")
    print("|---:|---:|---:|---:|---:|")
    print("| %d | %.3f | %.3f | %.1f | %.3f |" % (entries, median(k), median(t), median(t) / median(k), median(f)))


if __name__ == "__main__":
    main()
