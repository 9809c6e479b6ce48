"""Helpers shared by the benchmark scripts: paths, timing, the machine's load."""

import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

import fatimage  # noqa: E402,F401  (re-exported for the scripts)


def add_build_option(parser):
    """--build DIR: the build folder whose programs are measured (default: build/ of the checkout)."""
    parser.add_argument("--build", default=str(ROOT / "build"), metavar="DIR",
                        help="the build folder to measure (default: %(default)s)")


def build_file(options, name):
    """NAME (a path inside the build folder) as an absolute path, whatever the current folder of
    the runs; ends the script with a message when the build has no such file."""
    path = pathlib.Path(options.build).resolve() / name
    if not path.exists():
        raise SystemExit("no %s: build the project first (cmake --build %s)" % (path, options.build))
    return str(path)


def load():
    """The 1-minute load average and the number of CPUs, as `uptime` shows them."""
    return "%.2f on %d CPUs" % (os.getloadavg()[0], os.cpu_count())


def wall_times(args, runs, cwd=None, warmup=1, exits=(0,)):
    """Wall times in seconds of `runs` runs of a command (after `warmup` untimed ones), output
    discarded; an exit status not in `exits` is an error."""
    times = []
    for i in range(warmup + runs):
        start = time.perf_counter()
        result = subprocess.run(args, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
        if result.returncode not in exits:
            raise RuntimeError("%s: exit %d: %s" % (args[0], result.returncode, result.stderr.decode()))
        if i >= warmup:
            times.append(elapsed)
    return times


def make_folder(path, names):
    """A host folder PATH holding empty files NAMES, and beside it PATH.list: the names, NUL apart
    (for xargs -0)."""
    if path.exists():
        shutil.rmtree(path)
    path.mkdir()
    for name in names:
        (path / name).touch()
    listing = path.parent / (path.name + ".list")
    listing.write_bytes(b"\0".join(name.encode() for name in names))
    return listing


def median(values):
    return statistics.median(values)
