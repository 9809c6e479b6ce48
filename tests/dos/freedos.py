"""FreeDOS in QEMU for the tests: boots the harness in freedos/ with a program and data images.

Needs a FreeDOS boot floppy named by KRONSET_FREEDOS_FLOPPY (never part of the project); without
it the tests that use this module are skipped.
"""
import os
import shutil
import subprocess
import tempfile
import unittest

HARNESS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "freedos")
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
        """An empty data image (fat12, fat16s, fat16, fat32): (path, byte offset of the volume)."""
        path = os.path.join(self.dir, name)
        spec = subprocess.run([os.path.join(HARNESS, "mkdata.sh"), kind, path], check=True,
                              capture_output=True, text=True).stdout.strip()
        return path, int(spec.split("@@")[1]) if "@@" in spec else 0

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
        """Runs batch LINES with FreeCOM (COMMAND.COM /C) from C:, the SCRATCH image (as made by
        image()), after copying FILES to its root; the scratch image keeps what the batch wrote.
        IMAGES are further hard disks (D:, ...), FLOPPY a data floppy (B:)."""
        spec = mtools_spec(scratch)
        batch = os.path.join(self.dir, "RUN.BAT")
        with open(batch, "wb") as f:
            f.write(b"\r\n".join(lines) + b"\r\n")
        for path in (batch, *files):
            subprocess.run(["mcopy", "-o", "-i", spec, path, "::" + os.path.basename(path).upper()],
                           check=True, capture_output=True)
        shell = os.path.join(self.dir, "COMMAND.COM")
        if not os.path.exists(shell):
            subprocess.run(["mcopy", "-n", "-i", os.path.join(self.dir, "cache", "boot.img"),
                            "::COMMAND.COM", shell], check=True)
        options = ["--hd", scratch[0], "--cwd", "C:"]
        for path in images:
            options += ["--hd", path]
        if floppy:
            options += ["--fd", floppy]
        return self.run(shell, ["/C", "C:\\RUN.BAT"], options=options, timeout=timeout)

    def read(self, scratch, name):
        """A file from the root of an image."""
        return subprocess.run(["mtype", "-i", mtools_spec(scratch), "::" + name], check=True,
                              capture_output=True).stdout


def mtools_spec(image):
    path, offset = image
    return "%s@@%d" % (path, offset) if offset else path
