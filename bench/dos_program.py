#!/usr/bin/env python3
"""Benchmark: the size of KRONSET.COM, and the time of the behaviour table under DOSBox.

    bench/dos_program.py [--build BUILD_DIR] [--runs R]

  - KRONSET.COM: its size in bytes (the .COM image is code, data and nothing else: .bss and the
    16 KB stack are not in the file), and its share of the 64 KB segment it must fit in;
  - the behaviour table (tests/behaviour/table.py): every row through KRONSET.COM in one headless
    DOSBox session (tests/behaviour/test_dosbox.py's run_session: the fixture, the session and
    reading the results back), median of R runs; the same rows through the Linux binary
    (tests/behaviour/test_linux.py, one process per row) for comparison.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

from benchlib import ROOT, add_build_option, build_file, load, median

sys.path.insert(0, str(ROOT / "tests" / "behaviour"))
sys.path.insert(0, str(ROOT / "tests" / "dos"))


def main():
    parser = argparse.ArgumentParser()
    add_build_option(parser)
    parser.add_argument("--runs", type=int, default=3)
    options = parser.parse_args()
    com = build_file(options, "KRONSET.COM")
    kronset = build_file(options, "kronset")
    if shutil.which("dosbox") is None:
        raise SystemExit("dosbox is not installed")

    os.environ["KRONSET_COM"] = com
    import test_dosbox  # reads KRONSET_COM when imported
    from table import ROWS

    print("load before: %s" % load())
    sessions = []
    for _ in range(options.runs):
        with tempfile.TemporaryDirectory(prefix="kronset-bench-dosbox-") as directory:
            start = time.perf_counter()
            results = test_dosbox.run_session(ROWS, directory)
            sessions.append(time.perf_counter() - start)
        assert len(results) == len(ROWS)
    linux = []
    for _ in range(options.runs):
        start = time.perf_counter()
        subprocess.run([sys.executable, str(ROOT / "tests" / "behaviour" / "test_linux.py")], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=dict(os.environ, KRONSET=kronset))
        linux.append(time.perf_counter() - start)
    print("load after: %s" % load())

    size = com.stat().st_size
    print()
    print("| figure | value |")
    print("|---|---:|")
    print("| KRONSET.COM size | %d bytes (%.1f KB, %.0f%% of the 64 KB segment) |" % (size, size / 1024, 100 * size / 65536))
    print("| behaviour table rows | %d |" % len(ROWS))
    print("| DOSBox session, all rows (median of %d) | %.2f s (%.0f ms per row) |" % (
        options.runs, median(sessions), 1000 * median(sessions) / len(ROWS)))
    print("| Linux binary, all rows, one process per row (median of %d) | %.2f s |" % (options.runs, median(linux)))


if __name__ == "__main__":
    main()
