#!/usr/bin/env python3
"""Benchmark: the price of flushing DOS's buffers around every sector rewrite, on the real kernels.

    bench/dos_flush.py --before OLD.COM [--after NEW.COM] [--also NAME=X.COM] [--probe DOSPROBE.COM] [--runs R]

One run of KRONSET.COM stamps a directory holding 200 directories and 200 files
(`KRONSET /g1.1.2000 D:\\BENCH\\*.*`, DOS mode: each directory's entry, its "." and its "..") on
MS-DOS 4.00, FreeDOS and Enhanced DR-DOS in QEMU, with the program from before the flush (OLD.COM)
and with the current one (NEW.COM, default build/KRONSET.COM), taken in turn in the same run of
this script (--also adds further programs, such as the current source built with the flush taken
out, to tell the flush from other changes). The time is read inside DOS (DOSPROBE's clock just before and just after the program,
18.2 ticks a second), so the boot does not count. Median and best of R runs per kernel and
program: on a loaded machine QEMU's guest loses whole time slices, and the best run shows the work
itself most nearly.

The kernels are found as the tests find them (../shared/dos-kernels, or KRONSET_DOS_KERNELS).
"""

import argparse
import os
import sys

from benchlib import ROOT, add_build_option, build_file, load, median

sys.path.insert(0, str(ROOT / "tests" / "dos"))
import realdos  # noqa: E402

DIRECTORIES = FILES = 200


def volume_with_bench(dos):
    data = dos.image("fat16", "data.img")
    data.mkdir("BENCH")
    data._m("mmd", *["::/BENCH/D%03d" % n for n in range(DIRECTORIES)])
    data.put_many("BENCH", ["F%03d.TXT" % n for n in range(FILES)], b"payload\r\n")
    # BENCH grew between its children's clusters: moved into consecutive ones, so that a program
    # that cannot follow a broken-up chain stamps it too.
    clusters = len(data.chain(data.dir_cluster("BENCH")))
    start = data.layout.cluster_count // 2
    data.move_directory("BENCH", list(range(start, start + clusters)))
    return data


def one_run(dos, program, probe):
    data = volume_with_bench(dos)
    scratch = dos.image("fat16s", "scratch.img")
    scratch.put("KRONSET.COM", open(program, "rb").read())
    lines = [b"@echo off", b"DOSPROBE T >T1.TXT", b"KRONSET /g1.1.2000 D:\\BENCH\\*.* >O.TXT",
             b"DOSPROBE T >T2.TXT"]
    dos.run_batch(lines, scratch, files=[probe], images=[data.path], timeout=600)
    out = scratch.get("O.TXT").decode("cp437").split("\r\n")[:-1]
    # BENCH's own "." and ".." match *.* too.
    okay = sum(line.endswith(" okay.") for line in out)
    assert okay == len(out) == DIRECTORIES + FILES + 2, (program, dos.kernel, out[:5])
    data.fsck()
    t1, t2 = (int(scratch.get(n).decode().strip()[2:]) for n in ("T1.TXT", "T2.TXT"))
    return (t2 - t1) / 100.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--before", required=True, help="KRONSET.COM built without the flush")
    add_build_option(parser)
    parser.add_argument("--after", help="KRONSET.COM with the flush (default: the build's)")
    parser.add_argument("--also", action="append", default=[], metavar="NAME=PATH")
    parser.add_argument("--probe", help="DOSPROBE.COM (default: the build's)")
    parser.add_argument("--runs", type=int, default=3)
    options = parser.parse_args()
    options.after = options.after or build_file(options, "KRONSET.COM")
    options.probe = options.probe or build_file(options, "tests/DOSPROBE.COM")
    programs = {"before": os.path.abspath(options.before), "after": os.path.abspath(options.after)}
    for extra in options.also:
        name, _, path = extra.partition("=")
        programs[name] = os.path.abspath(path)

    print("load before: %s" % load())
    times = {}
    for kernel in realdos.KERNELS:
        dos = realdos.Dos(kernel)
        try:
            for _ in range(options.runs):
                for name, program in programs.items():
                    times.setdefault((kernel, name), []).append(one_run(dos, program, options.probe))
        finally:
            dos.close()
    print("load after: %s" % load())
    print()
    others = [n for n in programs if n != "before"]
    print("median (best) of %d runs" % options.runs)
    print("| kernel | before (s) | %s |" % " | ".join("%s (s) | %s / before" % (n, n) for n in others))
    print("|---|---:|" + "---:|---:|" * len(others))
    for kernel in realdos.KERNELS:
        runs = {n: times[kernel, n] for n in programs}
        cells = ["%.2f (%.2f)" % (median(runs["before"]), min(runs["before"]))]
        for n in others:
            cells.append("%.2f (%.2f) | %.2f (%.2f)" % (
                median(runs[n]), min(runs[n]), median(runs[n]) / median(runs["before"]),
                min(runs[n]) / min(runs["before"])))
        print("| %s | %s |" % (kernel, " | ".join(cells)))
    print()
    print("all runs:", {"%s/%s" % k: v for k, v in times.items()})


if __name__ == "__main__":
    main()
