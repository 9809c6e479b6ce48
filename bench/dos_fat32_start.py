#!/usr/bin/env python3
"""Benchmark: the first directory stamp on a big FAT32 volume after a file close, on the real
kernels, against the boot alone.

    bench/dos_fat32_start.py --before OLD.COM [--after NEW.COM] [--gib 8] [--runs R]
                             [--before-runs 1] [--kernels edrdos,freedos]

An 8 GiB disk (a sparse image: an MBR and one FAT32 partition, type 0Ch, from sector 2048),
made by `mkfs.fat -F 32 -s 1` (512-byte clusters: some 16.5 million of them), holds F.TXT and
DIRA. Each run boots the kernel in QEMU and runs one program against a fresh copy of it:
  - boot: `KRONSET /?` (the usage: no disk touched), the boot and the run of a program alone;
  - stamp: `KRONSET /g1.2.2003 /v4.05.06 C:\\F.TXT C:\\DIRA`: the file through its handle (the
    close leaves Enhanced DR-DOS's count of free clusters unknown), then the directory, whose
    entry and "." and ".." need the volume's layout.
Each time is the wall time of the whole QEMU run, boot included, the median of R runs (the
before program's stamp runs: --before-runs, since one takes minutes on Enhanced DR-DOS). Every
stamp run is checked: both lines "okay", DIRA's entry carries the stamp, fsck.fat -n is clean.

The kernels are found as the tests find them (../shared/dos-kernels, or KRONSET_DOS_KERNELS).
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

from benchlib import ROOT, add_build_option, build_file, fatimage, load, median

sys.path.insert(0, str(ROOT / "tests" / "dos"))
import realdos  # noqa: E402

START = 2048  # the partition's first sector
STAMP_ARGS = ["/g1.2.2003", "/v4.05.06", "C:\\F.TXT", "C:\\DIRA"]
STAMP = (2003 - 1980) << 25 | 2 << 21 | 1 << 16 | 4 << 11 | 5 << 5 | 3
OKAY = b"Datei F.TXT okay.\r\nVerzeichnis DIRA okay.\r\n"


def make_disk(path, gib):
    """The sparse disk image with its one FAT32 partition, F.TXT and DIRA in the root."""
    with open(path, "wb") as f:
        f.truncate(gib << 30)
    sectors = (gib << 21) - START
    # Partition entry: CHS fields at their LBA-only values; the kernels take the LBA fields.
    entry = bytes([0x80, 0xFE, 0xFF, 0xFF, 0x0C, 0xFE, 0xFF, 0xFF]) + START.to_bytes(4, "little") + \
        sectors.to_bytes(4, "little")
    with open(path, "r+b") as f:
        f.seek(446)
        f.write(entry + bytes(48))
        f.seek(510)
        f.write(b"\x55\xaa")
    subprocess.run(["mkfs.fat", "-F", "32", "-s", "1", "-n", "BIG32", "-h", str(START),
                    "--offset", str(START), path, str(sectors // 2)], check=True, stdout=subprocess.DEVNULL)
    volume = fatimage.Volume(path, START * 512)
    volume.put("F.TXT", b"payload\r\n")
    volume.mkdir("DIRA")
    return volume


def one_run(dos, program, disk, args, folder):
    """Wall time of one QEMU run of PROGRAM with ARGS against a fresh copy of DISK; the copy."""
    copy = os.path.join(folder, "run.img")
    subprocess.run(["cp", "--sparse=always", disk, copy], check=True)
    start = time.perf_counter()
    out, code = dos.run(program, args, [copy], timeout=3600)
    elapsed = time.perf_counter() - start
    return elapsed, out, code, fatimage.Volume(copy, START * 512)


def checked_stamp(dos, program, disk, folder):
    elapsed, out, code, volume = one_run(dos, program, disk, STAMP_ARGS, folder)
    assert (out, code) == (OKAY, 0), (dos.kernel, out, code)
    for path in ("F.TXT", "DIRA", "DIRA\\.", "DIRA\\.."):
        assert volume.entry(path).stamp == STAMP, (dos.kernel, path)
    fsck(volume.path, folder)
    return elapsed


def fsck(disk, folder):
    """fsck.fat -n on the partition, copied out sparse (fatimage's fsck would hold 8 GiB)."""
    part = os.path.join(folder, "part.img")
    subprocess.run(["dd", "if=%s" % disk, "of=%s" % part, "bs=1M", "skip=%d" % (START * 512 >> 20),
                    "conv=sparse", "status=none"], check=True)
    result = subprocess.run(["fsck.fat", "-n", part], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    os.unlink(part)
    assert result.returncode == 0, result.stdout.decode(errors="replace")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--before", required=True, help="KRONSET.COM before the change")
    add_build_option(parser)
    parser.add_argument("--after", help="KRONSET.COM after it (default: the build's)")
    parser.add_argument("--gib", type=int, default=8)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--before-runs", type=int, default=1)
    parser.add_argument("--kernels", default="edrdos,freedos")
    options = parser.parse_args()
    after = options.after or build_file(options, "KRONSET.COM")

    times = {}
    with tempfile.TemporaryDirectory(prefix="kronset-bench-fat32-") as folder:
        # The harness takes the program's own name: each goes in as KRONSET.COM.
        programs = {}
        for name, path in (("before", options.before), ("after", after)):
            os.makedirs(os.path.join(folder, name))
            programs[name] = shutil.copy(path, os.path.join(folder, name, "KRONSET.COM"))
        disk = os.path.join(folder, "disk.img")
        make_disk(disk, options.gib)
        print("load before: %s" % load())
        for kernel in options.kernels.split(","):
            dos = realdos.Dos(kernel)
            try:
                for _ in range(options.runs):
                    elapsed, _, code, _ = one_run(dos, programs["after"], disk, ["/?"], folder)
                    assert code == 0, (kernel, code)
                    times.setdefault((kernel, "boot"), []).append(elapsed)
                    times.setdefault((kernel, "after"), []).append(
                        checked_stamp(dos, programs["after"], disk, folder))
                for _ in range(options.before_runs):
                    times.setdefault((kernel, "before"), []).append(
                        checked_stamp(dos, programs["before"], disk, folder))
            finally:
                dos.close()
        print("load after: %s" % load())

    print()
    print("%d GiB FAT32, 512-byte clusters; wall time of a QEMU run, median of %d runs (before: %d)"
          % (options.gib, options.runs, options.before_runs))
    print("| kernel | boot alone (s) | stamp, before (s) | before / boot | stamp, after (s) | after / boot |")
    print("|---|---:|---:|---:|---:|---:|")
    for kernel in options.kernels.split(","):
        boot = median(times[kernel, "boot"])
        before = median(times[kernel, "before"])
        after_ = median(times[kernel, "after"])
        print("| %s | %.1f | %.1f | %.1f | %.1f | %.2f |" % (kernel, boot, before, before / boot, after_, after_ / boot))
    print()
    print("all runs:", {"%s/%s" % k: [round(t, 2) for t in v] for k, v in times.items()})


if __name__ == "__main__":
    main()
