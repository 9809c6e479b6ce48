#!/usr/bin/env python3
"""Benchmark: stamping 1,000 directories in UNIX mode (each directory's entry, its "." and every
child's ".."), with the sector reads and writes that it takes per directory and per entry.

    bench/stamp_dirs.py [--build BUILD_DIR] [--work WORK_DIR] [--runs R]

A 64 MB FAT32 image holds P\\D0000 .. P\\D0999, each with C child directories (C = 0, 2 and 5),
written straight into the image so that P is contiguous (an entry beyond the first cluster of a
scattered directory cannot be located by sector arithmetic and is refused with error 0). One
run names the 1,000 directories: `kronset --cd C:\\P /u /g1.1.2000 D0000 ... D0999`.

  - kronset_dir_bench runs the program in-process on a copy of the image and reads the sector
    services' counters (INT 25h/26h, AX=7305h: the entry rewrites; the searches' own reads are
    not counted): expected, one read and one write per entry rewritten, 2 + C entries per
    directory;
  - the real binary's wall time, median of R runs after one untimed run (each run stamps the
    same entries again: the same work).
DOS mode (entry, "." and "..") is measured alongside for comparison.
"""

import argparse
import json
import pathlib
import shutil
import subprocess

from benchlib import add_build_option, build_file, fatimage, load, median, wall_times

DIRECTORIES = 1000
CHILDREN = [0, 2, 5]


def make_image(path, children):
    vol = fatimage.make_volume(path, 32, size_kb=64 * 1024)
    vol.mkdir("P")
    names = ["D%04d" % i for i in range(DIRECTORIES)]
    kids = ["K%d" % k for k in range(children)]
    fatimage.add_directories(vol, "P", names, fatimage.pack(fatimage._dt.datetime(1999, 9, 9)), children=kids)
    return vol, names


def main():
    parser = argparse.ArgumentParser()
    add_build_option(parser)
    parser.add_argument("--work", default="/tmp/kronset-bench-dirs")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--json", help="also write the figures to this file")
    options = parser.parse_args()
    kronset = build_file(options, "kronset")
    counter = build_file(options, "bench/kronset_dir_bench")
    work = pathlib.Path(options.work)
    work.mkdir(parents=True, exist_ok=True)

    print("load before: %s" % load())
    rows = []
    for children in CHILDREN:
        vol, names = make_image(work / "dirs.img", children)
        for mode in ["/u", ""]:
            program = ([mode] if mode else []) + ["/g1.1.2000"] + names
            tail = work / "tail.txt"
            tail.write_text(" ".join(program))
            scratch = work / "scratch.img"
            shutil.copyfile(vol.path, scratch)
            counts = json.loads(subprocess.run([counter, str(scratch), str(tail), "C:\\P"],
                                               stdout=subprocess.PIPE, check=True).stdout)
            assert counts["directories_okay"] == DIRECTORIES and counts["errors"] == 0, counts
            times = wall_times([kronset, "--image", str(vol.path), "--cd", "C:\\P", "--"] + program, options.runs)
            entries = 2 + children if mode else 3
            rows.append({"mode": "UNIX" if mode else "DOS", "children": children, "entries_per_dir": entries,
                         "reads_per_dir": counts["sector_reads"] / DIRECTORIES,
                         "writes_per_dir": counts["sector_writes"] / DIRECTORIES,
                         "seconds": median(times), "in_process_seconds": counts["seconds"]})
        vol.fsck()
    print("load after: %s" % load())

    print()
    print("| mode | children | entries rewritten per directory | sector reads per directory | "
          "sector writes per directory | run (s) | per directory (us) |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for r in rows:
        print("| %s | %d | %d | %.2f | %.2f | %.3f | %.0f |" % (
            r["mode"], r["children"], r["entries_per_dir"], r["reads_per_dir"], r["writes_per_dir"],
            r["seconds"], 1e6 * r["seconds"] / DIRECTORIES))
    if options.json:
        pathlib.Path(options.json).write_text(json.dumps(rows, indent=1))


if __name__ == "__main__":
    main()
