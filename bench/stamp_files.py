#!/usr/bin/env python3
"""Benchmark: stamping N files of one directory of a FAT32 image with one wildcard, against GNU
touch setting the same N files in a host folder, in the same run.

    bench/stamp_files.py [--build BUILD_DIR] [--work WORK_DIR] [--runs R] [--plot PNG]

For N = 1,000, 10,000 and 60,000:
  - kronset: `kronset --image IMG --cd C:\\BENCH /g1.1.2000 /v12.00.00 *.TXT` on a 512 MB FAT32
    image (4 KB clusters) whose directory BENCH holds the N files (8.3 names, written straight
    into the image by fatimage.add_empty_files);
  - touch: `xargs -0 -a LIST touch -d @946728000 --` in a host folder of the same N files, in
    the same work directory (the same file system as the image);
  - kronset on that host folder (the unmapped drive C: is the current folder),
    `kronset /g1.1.2000 /v12.00.00 *.TXT`.
All are whole processes, started, run and ended. Each figure is the median of R runs (each after
one untimed run), the three taken in turn. The script prints a table and the load average before
and after, and draws the times against N with gnuplot.
"""

import argparse
import json
import pathlib
import subprocess

from benchlib import ROOT, add_build_option, build_file, fatimage, load, make_folder, median, wall_times

SIZES = [1000, 10000, 60000]
EPOCH = 946728000   # 1.1.2000 12:00:00 UTC


def make_image(path, count):
    vol = fatimage.make_volume(path, 32, size_kb=512 * 1024, cluster_sectors=8)
    vol.mkdir("BENCH")
    names = ["F%07d.TXT" % i for i in range(count)]
    fatimage.add_empty_files(vol, "BENCH", names, fatimage.pack(fatimage._dt.datetime(1999, 9, 9)))
    return vol, names


def plot(rows, png):
    data = png.with_suffix(".dat")
    data.write_text("# N kronset_s touch_s folder_s\n" + "".join(
        "%d %.6f %.6f %.6f\n" % (r["files"], r["kronset_s"], r["touch_s"], r["folder_s"]) for r in rows))
    script = """
set terminal pngcairo size 800,500 font ",11"
set output "%s"
set title "Stamping N files of one directory (median wall time of whole runs)"
set xlabel "files (N)"
set ylabel "seconds"
set key left top
set grid
set xrange [0:*]
set yrange [0:*]
plot "%s" using 1:2 with linespoints lw 2 pt 7 title "kronset on a FAT32 image", \\
     "%s" using 1:3 with linespoints lw 2 pt 5 title "GNU touch -d in a host folder", \\
     "%s" using 1:4 with linespoints lw 1 dt 2 pt 9 title "kronset on that host folder"
""" % (png, data, data, data)
    subprocess.run(["gnuplot"], input=script.encode(), check=True)
    data.unlink()


def main():
    parser = argparse.ArgumentParser()
    add_build_option(parser)
    parser.add_argument("--work", default="/tmp/kronset-bench-files")
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--plot", default=str(ROOT / "bench" / "stamp_files.png"))
    parser.add_argument("--json", help="also write the figures to this file")
    options = parser.parse_args()
    kronset = build_file(options, "kronset")
    work = pathlib.Path(options.work)
    work.mkdir(parents=True, exist_ok=True)

    print("load before: %s" % load())
    rows = []
    for count in SIZES:
        vol, names = make_image(work / "files.img", count)
        listing = make_folder(work / "folder", names)
        k, t, f = [], [], []
        # Taken in turn, so that a change in the machine's load meets all three alike. kronset
        # gives the image another date each run: a stamp that is already there is not written.
        for run in range(-1, options.runs):   # run -1: untimed, warms the caches
            k1 = wall_times([kronset, "--image", str(vol.path), "--cd", "C:\\BENCH",
                             "/g%d.1.2000" % (1 + run % 2), "/v12.00.00", "*.TXT"], 1, warmup=0)
            t1 = wall_times(["xargs", "-0", "-a", str(listing), "touch", "-d", "@%d" % EPOCH, "--"], 1,
                            cwd=work / "folder", warmup=0)
            f1 = wall_times([kronset, "/g1.1.2000", "/v12.00.00", "*.TXT"], 1, cwd=work / "folder",
                            warmup=0)
            if run >= 0:
                k, t, f = k + k1, t + t1, f + f1
        rows.append({"files": count, "kronset_s": median(k), "touch_s": median(t), "folder_s": median(f),
                     "runs": options.runs})
        vol.fsck()
    print("load after: %s" % load())

    print()
    print("| files | kronset, image (s) | touch (s) | kronset per file (us) | touch per file (us) "
          "| touch / kronset, image | kronset, host folder (s) | kronset, folder / touch |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|")
    for r in rows:
        print("| %d | %.3f | %.3f | %.1f | %.1f | %.1f | %.3f | %.2f |" % (
            r["files"], r["kronset_s"], r["touch_s"], 1e6 * r["kronset_s"] / r["files"],
            1e6 * r["touch_s"] / r["files"], r["touch_s"] / r["kronset_s"], r["folder_s"],
            r["folder_s"] / r["touch_s"]))
    by_size = {r["files"]: r for r in rows}
    print()
    print("kronset 60,000 / 10,000: %.2f (goal: at most 7); touch: %.2f" % (
        by_size[60000]["kronset_s"] / by_size[10000]["kronset_s"],
        by_size[60000]["touch_s"] / by_size[10000]["touch_s"]))
    plot(rows, pathlib.Path(options.plot))
    print("plot: %s" % options.plot)
    if options.json:
        pathlib.Path(options.json).write_text(json.dumps(rows, indent=1))


if __name__ == "__main__":
    main()
