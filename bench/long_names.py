#!/usr/bin/env python3
"""Benchmark: stamping 10,000 files with long names in one directory of a FAT32 image with
`*.*`, against GNU touch on the same names in a host folder, in the same run.

    bench/long_names.py [--build BUILD_DIR] [--work WORK_DIR] [--runs R] [--files N] [--before DIR]

  - kronset: `kronset --image IMG --cd C:\\BENCH /gD.1.2000 /v12.00.00 *.*` on a 512 MB FAT32
    image (4 KB clusters) whose directory BENCH holds the N files, each with a long name (VFAT
    slots and an alias NAME~N.EXT, written straight into the image by
    fatimage.add_long_name_files; 2 or 3 slots a name, a third of them beyond ASCII). The lines
    (long names, UTF-8) go to /dev/null. `*.*` also matches "." and "..", so the directory's
    own "." and ".." are stamped too, by sector.
  - touch, two forms over the same N names in a host folder on the same file system:
    `xargs -0 -a LIST touch -d @946728000 --` (touch in batches as long as the system allows)
    and `find DIR -type f -exec touch -d @946728000 {} +`; the faster median is the one compared.
  - for reference: kronset on the same directory with 8.3 names only (`F0000001.TXT`), `*.*`,
    and with --before DIR the kronset of another build on the long names.
Before timing, the image is checked from outside: fsck.fat -n clean, and mdir lists every long
name with its alias. Medians of R runs (after one untimed run each), taken in turn; kronset
gives another date each run so that each run writes every stamp. Each command runs twice a
round: once for its wall time, once under `perf stat` for its processor time (task-clock, all its
threads and children; left out without perf). The load average is printed before and after.
"""

import argparse
import os
import pathlib
import re
import shutil
import subprocess
import time

from benchlib import add_build_option, build_file, fatimage, load, make_folder, median

EPOCH = 946728000   # 1.1.2000 12:00:00 UTC
OLD = fatimage.pack(fatimage._dt.datetime(1999, 9, 9))


def long_names(count):
    """Names as cameras, office programs and people make them: 23 to 38 characters."""
    shapes = ["IMG_20240715_%06d.jpg", "Meeting notes %05d, final version.txt", "Überweisung %05d für März.pdf"]
    return [shapes[k % 3] % k for k in range(count)]


def make_image(path, names, long):
    vol = fatimage.make_volume(path, 32, size_kb=512 * 1024, cluster_sectors=8)
    vol.mkdir("BENCH")
    if long:
        aliases = fatimage.add_long_name_files(vol, "BENCH", names, OLD)
    else:
        fatimage.add_empty_files(vol, "BENCH", names, OLD)
        aliases = names
    return vol, aliases


def check_image(vol, names, aliases):
    """fsck.fat -n clean, and mdir lists each file by its alias and its long name."""
    vol.fsck()
    listing = subprocess.run(["mdir", "-i", str(vol.path), "::/BENCH"], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=dict(os.environ, MTOOLS_SKIP_CHECK="1", LC_ALL="C.UTF-8"),
                             check=True)
    seen = {}
    for line in listing.stdout.decode("utf-8").splitlines():
        m = re.match(r"(\S+) +(\S*) +\d+ \d{4}-\d\d-\d\d +\d+:\d\d  (.+)$", line)
        if m:
            seen[m.group(3)] = m.group(1) + ("." + m.group(2) if m.group(2) else "")
    expected = dict(zip(names, aliases))
    if seen != expected:
        wrong = sorted(set(expected.items()) ^ set(seen.items()))[:5]
        raise SystemExit("mdir does not list the names as written, e.g. %r" % wrong)


def timed(args, cwd=None, perf=None):
    """(wall time, processor time) in seconds of one run, output discarded. The processor time is
    perf's task-clock of a second run (every thread and child process: xargs's touch, kronset's
    kernel write workers; exact, where rusage counts in ticks), or None without perf."""
    def run(command):
        result = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if result.returncode != 0:
            raise RuntimeError("%s: exit %d: %s" % (command[0], result.returncode, result.stderr.decode()))
    start = time.perf_counter()
    run(args() if callable(args) else args)
    wall = time.perf_counter() - start
    if perf is None:
        return wall, None
    report = pathlib.Path(perf)
    run(["perf", "stat", "-x", ",", "-e", "task-clock", "-o", str(report), "--"] + (args() if callable(args) else args))
    line = next(l for l in report.read_text().splitlines() if "task-clock" in l)
    return wall, float(line.split(",")[0]) / 1000


def main():
    parser = argparse.ArgumentParser()
    add_build_option(parser)
    parser.add_argument("--work", default="/tmp/kronset-bench-long-names")
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--files", type=int, default=10000)
    parser.add_argument("--before", metavar="DIR", help="also measure the kronset of this build folder on "
                        "the long names (an earlier version, for comparison)")
    options = parser.parse_args()
    kronset = build_file(options, "kronset")
    before = str(pathlib.Path(options.before).resolve() / "kronset") if options.before else None
    work = pathlib.Path(options.work)
    work.mkdir(parents=True, exist_ok=True)

    names = long_names(options.files)
    vol, aliases = make_image(work / "long.img", names, long=True)
    check_image(vol, names, aliases)
    short, _ = make_image(work / "short.img", ["F%07d.TXT" % k for k in range(options.files)], long=False)
    if before:
        # Its own copy: on the same image it would find the stamps that kronset just wrote.
        shutil.copyfile(vol.path, work / "long-before.img")
        before_vol = fatimage.Volume(work / "long-before.img")
    folder = work / "folder"
    listing = make_folder(folder, names)

    perf = str(work / "perf.txt") if shutil.which("perf") else None
    dates = {}

    def stamp(image, binary=kronset):
        def command():
            # Another date each run, so that every run writes every stamp.
            dates[image.path] = dates.get(image.path, 0) % 28 + 1
            return [binary, "--image", str(image.path), "--cd", "C:\\BENCH", "/g%d.1.2000" % dates[image.path],
                    "/v12.00.00", "*.*"]
        return timed(command, perf=perf)

    print("load before: %s" % load())
    times = {"kronset": [], "xargs": [], "find": [], "short": [], "before": []}
    for run in range(-1, options.runs):   # run -1: not counted, warms the caches
        taken = {
            "kronset": stamp(vol),
            "xargs": timed(["xargs", "-0", "-a", str(listing), "touch", "-d", "@%d" % EPOCH, "--"], cwd=folder,
                           perf=perf),
            "find": timed(["find", str(folder), "-type", "f", "-exec", "touch", "-d", "@%d" % EPOCH, "{}", "+"],
                          perf=perf),
            "short": stamp(short),
        }
        if before:
            taken["before"] = stamp(before_vol, before)
        if run >= 0:
            for key, value in taken.items():
                times[key].append(value)
    print("load after: %s" % load())
    vol.fsck()
    short.fsck()

    wall = {key: median([w for w, _ in value]) for key, value in times.items() if value}
    cpu = {key: median([c for _, c in value]) for key, value in times.items() if value and perf}
    form = min(("xargs", "find"), key=lambda key: wall[key])
    print()
    print("| figure | kronset, long names | xargs -0 touch | find -exec touch {} + | touch / kronset "
          "| kronset, 8.3 names | long / 8.3 names |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for label, figures in (("wall (s)", wall), ("processor (s)", cpu))[:2 if perf else 1]:
        print("| %s | %.3f | %.3f | %.3f | **%.1f** | %.3f | %.2f |" % (
            label, figures["kronset"], figures["xargs"], figures["find"], figures[form] / figures["kronset"],
            figures["short"], figures["kronset"] / figures["short"]))
    if before:
        print()
        print("| figure | kronset before, long names | kronset, long names | before / now |")
        print("|---|---:|---:|---:|")
        for label, figures in (("wall (s)", wall), ("processor (s)", cpu))[:2 if perf else 1]:
            print("| %s | %.3f | %.3f | %.2f |" % (label, figures["before"], figures["kronset"],
                                                  figures["before"] / figures["kronset"]))
    print()
    print("%d files; touch / kronset against the faster touch form by wall time (%s); medians of %d runs"
          % (options.files, {"xargs": "xargs -0 touch", "find": "find -exec touch {} +"}[form], options.runs))


if __name__ == "__main__":
    main()
