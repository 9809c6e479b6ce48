"""FreeDOS in QEMU for the tests: boots the harness in freedos/ with a program and data images.

Needs a FreeDOS boot floppy named by KRONSET_FREEDOS_FLOPPY (never part of the project); without
it the tests that use this module are skipped.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import fatimage  # noqa: E402

HARNESS = os.path.join(HERE, "freedos")
TOOLS = ("qemu-system-i386", "nasm", "mtools", "mkfs.fat")


def skip_unless_available():
    floppy = os.environ.get("KRONSET_FREEDOS_FLOPPY")
    if not floppy:
        raise unittest.SkipTest("KRONSET_FREEDOS_FLOPPY does not name a FreeDOS boot floppy")
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        raise unittest.SkipTest("missing tools: " + ", ".join(missing))
    return floppy


SKIPPED = 77   # ctest's SKIP_RETURN_CODE for these scripts


def main():
    """unittest.main(), or exit code 77 (skipped) when FreeDOS cannot be run here."""
    try:
        skip_unless_available()
    except unittest.SkipTest as reason:
        print("skipped:", reason)
        raise SystemExit(SKIPPED)
    unittest.main()


class FreeDos:
    """One prepared boot floppy in a private cache directory; runs programs against images."""

    def __init__(self):
        floppy = skip_unless_available()
        self.dir = tempfile.mkdtemp(prefix="kronset-freedos-")
        self.env = dict(os.environ, KRONSET_DOS_CACHE=os.path.join(self.dir, "cache"))
        subprocess.run([os.path.join(HARNESS, "build-base.sh"), floppy], env=self.env, check=True,
                       stdout=subprocess.DEVNULL)

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def image(self, kind, name):
        """An empty data image (fat12, fat16s, fat16, fat32): its volume as a fatimage.Volume."""
        path = os.path.join(self.dir, name)
        spec = subprocess.run([os.path.join(HARNESS, "mkdata.sh"), kind, path], check=True,
                              capture_output=True, text=True).stdout.strip()
        return fatimage.Volume(path, int(spec.split("@@")[1]) if "@@" in spec else 0)

    def run(self, program, args, images=(), options=(), timeout=60):
        """Runs PROGRAM with the command tail ARGS; returns (output bytes, exit code)."""
        cmd = [os.path.join(HARNESS, "run-dos.sh"), "--raw", "-t", str(timeout), *options]
        for path in images:
            cmd += ["-d", path]
        cmd += [program, *args]
        p = subprocess.run(cmd, env=self.env, capture_output=True, timeout=timeout + 60)
        if p.returncode in (124, 125, 126):
            raise AssertionError("FreeDOS run failed: %s" % p.stderr.decode(errors="replace"))
        return p.stdout, p.returncode

    def run_batch(self, lines, scratch, files=(), images=(), floppy=None, timeout=120):
        """Runs batch LINES with FreeCOM (COMMAND.COM /C) from C:, the SCRATCH volume (as made by
        image()), after copying FILES to its root; the scratch volume keeps what the batch wrote.
        IMAGES are further hard disks (D:, ...), FLOPPY a data floppy (B:)."""
        scratch.put("RUN.BAT", b"\r\n".join(lines) + b"\r\n")
        for path in files:
            with open(path, "rb") as f:
                scratch.put(os.path.basename(path).upper(), f.read())
        shell = os.path.join(self.dir, "COMMAND.COM")
        if not os.path.exists(shell):
            with open(shell, "wb") as f:
                f.write(fatimage.Volume(os.path.join(self.dir, "cache", "boot.img")).get("COMMAND.COM"))
        options = ["--hd", scratch.path, "--cwd", "C:"]
        for path in images:
            options += ["--hd", path]
        if floppy:
            options += ["--fd", floppy]
        return self.run(shell, ["/C", "C:\\RUN.BAT"], options=options, timeout=timeout)


# One FreeDos for all tests of a module: the module takes these two as its own setUpModule and
# tearDownModule, and its tests reach the session as freedos.DOS.
DOS = None


def setUpModule():
    global DOS
    DOS = FreeDos()


def tearDownModule():
    global DOS
    if DOS:
        DOS.close()
    DOS = None
