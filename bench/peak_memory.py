#!/usr/bin/env python3
"""Benchmark: peak memory of kronset runs on FAT32 images of 512 MB, 1 GB and 4 GB that hold the
same tree: it must not grow with the size of the image.

    bench/peak_memory.py [--build BUILD_DIR] [--work WORK_DIR]

Each image (sparse files; 4 KB clusters) holds BENCH with 10,000 files and P with 100
directories of 2 children each. Three runs per image, each the largest peak resident set of
three runs (GNU time's %M):
  - files:   --cd C:\\BENCH /g1.1.2000 *.TXT       (10,000 stamps through handles)
  - dirs:    --cd C:\\P /u D0000 ... D0099         (400 sector rewrites)
  - search:  /f BENCH\\*.XYZ                       (one search over all 10,002 entries, no match;
                                                    ends with exit code 255 as it should)
"""

import argparse
import json
import pathlib
import subprocess

from benchlib import add_build_option, build_file, fatimage, load

SIZES_MB = [512, 1024, 4096]


def make_image(path, size_mb):
    vol = fatimage.make_volume(path, 32, size_kb=size_mb * 1024, cluster_sectors=8)
    vol.mkdir("BENCH", "P")
    stamp = fatimage.pack(fatimage._dt.datetime(1999, 9, 9))
    fatimage.add_empty_files(vol, "BENCH", ["F%07d.TXT" % i for i in range(10000)], stamp)
    fatimage.add_directories(vol, "P", ["D%04d" % i for i in range(100)], stamp, children=["K1", "K2"])
    return vol


def peak_kb(args, expect):
    """Peak resident set in KB, measured by GNU time: a child forked from this python process
    would count the python's own pages, which it shares until its exec."""
    result = subprocess.run(["/usr/bin/time", "-f", "%M %x"] + args, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    peak, code = result.stderr.decode().split()[-2:]
    assert int(code) == expect, (args[:6], code)
    return int(peak)


def main():
    parser = argparse.ArgumentParser()
    add_build_option(parser)
    parser.add_argument("--work", default="/tmp/kronset-bench-memory")
    parser.add_argument("--json", help="also write the figures to this file")
    options = parser.parse_args()
    kronset = build_file(options, "kronset")
    work = pathlib.Path(options.work)
    work.mkdir(parents=True, exist_ok=True)

    print("load before: %s" % load())
    rows = []
    for size in SIZES_MB:
        image = work / "mem.img"
        vol = make_image(image, size)
        base = [kronset, "--image", str(image)]
        runs = {
            "files": (base + ["--cd", "C:\\BENCH", "--", "/g1.1.2000", "*.TXT"], 0),
            "dirs": (base + ["--cd", "C:\\P", "--", "/u"] + ["D%04d" % i for i in range(100)], 0),
            "search": (base + ["--", "/f", "BENCH\\*.XYZ"], 255),
        }
        row = {"image_mb": size, "clusters": vol.layout.cluster_count}
        for name, (args, expect) in runs.items():
            row[name + "_kb"] = max(peak_kb(args, expect) for _ in range(3))
        rows.append(row)
        vol.fsck()
        image.unlink()
    print("load after: %s" % load())

    print()
    print("| image | clusters | files run, peak RSS (KB) | dirs run (KB) | search run (KB) |")
    print("|---:|---:|---:|---:|---:|")
    for r in rows:
        print("| %d MB | %d | %d | %d | %d |" % (r["image_mb"], r["clusters"], r["files_kb"], r["dirs_kb"], r["search_kb"]))
    if options.json:
        pathlib.Path(options.json).write_text(json.dumps(rows, indent=1))


if __name__ == "__main__":
    main()
