"""Helpers shared by the benchmark scripts: paths, timing, the machine's load."""

import os
import pathlib
import statistics
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

import fatimage  # noqa: E402,F401  (re-exported for the scripts)


def load():
    """The 1-minute load average and the number of CPUs, as `uptime` shows them."""
    return "%.2f on %d CPUs" % (os.getloadavg()[0], os.cpu_count())


def wall_times(args, runs, cwd=None, warmup=1):
    """Wall times in seconds of `runs` runs of a command (after `warmup` untimed ones), output
    discarded."""
    times = []
    for i in range(warmup + runs):
        start = time.perf_counter()
        result = subprocess.run(args, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
        if result.returncode != 0:
            raise RuntimeError("%s: exit %d: %s" % (args[0], result.returncode, result.stderr.decode()))
        if i >= warmup:
            times.append(elapsed)
    return times


def median(values):
    return statistics.median(values)
