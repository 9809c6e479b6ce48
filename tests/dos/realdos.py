"""Real DOS kernels in QEMU for the tests: boots the harness in harness/ with a program and data
images, on MS-DOS 4.00, FreeDOS or Enhanced DR-DOS.

The kernels are test fixtures outside the project: ../shared/dos-kernels/ from the project root,
or the folder named by KRONSET_DOS_KERNELS. The folder may be read-only: each session builds its
boot floppy in a temporary folder of its own. Where that folder does not exist (a fresh clone on
its own), a script reports itself skipped (exit 77, which CTest counts as a skip) with the reason
and how to get the kernels; once the folder exists, or KRONSET_REQUIRE_DOS=1 is set (CI sets it),
a missing kernel or tool is a failure.

A test script runs on one kernel, named by KRONSET_DOS_KERNEL (msdos4, freedos, edrdos); CTest
registers each script once per kernel, so the kernels run side by side.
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

HARNESS = os.path.join(HERE, "harness")
PROJECT = os.path.normpath(os.path.join(HERE, "..", ".."))
TOOLS = ("qemu-system-i386", "nasm", "mtools", "mkfs.fat")
KERNELS = ("msdos4", "freedos", "edrdos")
# What each kernel's boot floppy is built from, inside the kernels folder.
KERNEL_FILES = {"msdos4": "msdos4/IO.SYS", "freedos": "freedos/freedos.boot.disk.1.4MB.img",
                "edrdos": "edrdos/DRBIO.SYS"}


def kernels_folder():
    return os.environ.get("KRONSET_DOS_KERNELS") or os.path.join(PROJECT, "..", "shared", "dos-kernels")


def kernel_name():
    name = os.environ.get("KRONSET_DOS_KERNEL", "freedos")
    if name not in KERNELS:
        raise SystemExit("KRONSET_DOS_KERNEL=%s: not one of %s" % (name, ", ".join(KERNELS)))
    return name


SKIP_CODE = 77  # what CTest's SKIP_RETURN_CODE of these tests names


def skip_reason():
    """Why the real-kernel tests are skipped, with how to get the kernels; None when they run."""
    folder = kernels_folder()
    if os.path.isdir(folder) or os.environ.get("KRONSET_REQUIRE_DOS") == "1":
        return None
    return ("real-DOS tests skipped: no DOS kernels at %s. They boot MS-DOS 4.00, FreeDOS and "
            "Enhanced DR-DOS in QEMU; put the kernels folder (msdos4/, freedos/, edrdos/, as "
            "tests/dos/harness/README.md describes) at ../shared/dos-kernels beside the project "
            "folder, or name it with KRONSET_DOS_KERNELS. KRONSET_REQUIRE_DOS=1 makes a missing "
            "kernel a failure." % os.path.abspath(folder))


def skip_without_kernels():
    """Ends the script with SKIP_CODE when no kernels folder is at hand and none is required."""
    reason = skip_reason()
    if reason:
        print(reason)
        sys.exit(SKIP_CODE)


def check_available(kernel):
    """Raises AssertionError with what is missing for booting KERNEL."""
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        raise AssertionError("missing tools (scripts/install-deps.sh installs them): " + ", ".join(missing))
    path = os.path.join(kernels_folder(), KERNEL_FILES[kernel])
    if not os.path.exists(path):
        raise AssertionError("no %s kernel at %s: the DOS tests need the kernels folder at "
                             "../shared/dos-kernels from the project root, or KRONSET_DOS_KERNELS "
                             "naming it" % (kernel, os.path.abspath(path)))


class Dos:
    """One kernel's boot floppy in a private cache folder; runs programs against images."""

    def __init__(self, kernel=None):
        self.kernel = kernel or kernel_name()
        check_available(self.kernel)
        self.dir = tempfile.mkdtemp(prefix="kronset-%s-" % self.kernel)
        self.env = dict(os.environ, KRONSET_DOS_CACHE=os.path.join(self.dir, "cache"))
        folder = kernels_folder()
        if self.kernel == "freedos":
            cmd = ["build-base.sh", os.path.join(folder, KERNEL_FILES["freedos"])]
        else:
            cmd = ["build-base-%s.sh" % self.kernel, os.path.join(folder, self.kernel)]
        subprocess.run([os.path.join(HARNESS, cmd[0])] + cmd[1:], env=self.env, check=True,
                       stdout=subprocess.DEVNULL)

    def configure(self, lines, files=()):
        """Puts LINES (text) first in the boot floppy's CONFIG.SYS (DCONFIG.SYS on Enhanced
        DR-DOS) and FILES ((name, bytes) pairs) in its root, for every later run of this session."""
        cache = os.path.join(self.dir, "cache")
        name = "DCONFIG.SYS" if self.kernel == "edrdos" else "CONFIG.SYS"
        with open(os.path.join(cache, name), "rb") as f:
            config = "".join(l + "\r\n" for l in lines).encode("cp437") + f.read()
        boot = fatimage.Volume(os.path.join(cache, "boot.img"))
        for file_name, data in [(name, config), *files]:
            boot.put(file_name, data)

    @property
    def has_fat32(self):
        return self.kernel != "msdos4"

    def bookkeeping(self, ranges, volume):
        """RANGES (changed bytes of VOLUME's image) without what the kernel itself rewrites when a
        file is closed: Enhanced DR-DOS puts a FAT32 volume's FSInfo free count and next-free
        hint back on every close."""
        lay = volume.layout
        if self.kernel != "edrdos" or lay.fat_type != 32 or lay.fsinfo_sector in (0, 0xFFFF):
            return ranges
        start = volume.offset + lay.fsinfo_sector * lay.bytes_per_sector + 0x1E8
        return [(a, b) for a, b in ranges if not (start <= a and b <= start + 8)]

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def image(self, kind, name):
        """An empty data image (fat12, fat16s, fat16, fat32) as this kernel reads it right: its
        volume as a fatimage.Volume."""
        path = os.path.join(self.dir, name)
        env = dict(os.environ, MKDATA_FLAVOUR="msdos4" if self.kernel == "msdos4" else "")
        spec = subprocess.run([os.path.join(HARNESS, "mkdata.sh"), kind, path], check=True,
                              capture_output=True, text=True, env=env).stdout.strip()
        return fatimage.Volume(path, int(spec.split("@@")[1]) if "@@" in spec else 0)

    def run(self, program, args, images=(), options=(), timeout=60):
        """Runs PROGRAM with the command tail ARGS; returns (output bytes, exit code)."""
        cmd = [os.path.join(HARNESS, "run-dos.sh"), "--raw", "-t", str(timeout), *options]
        for path in images:
            cmd += ["-d", path]
        cmd += [program, *args]
        p = subprocess.run(cmd, env=self.env, capture_output=True, timeout=timeout + 60)
        if p.returncode in (124, 125, 126):
            raise AssertionError("%s run failed: %s" % (self.kernel, p.stderr.decode(errors="replace")))
        return p.stdout, p.returncode

    def shell(self):
        """The kernel's COMMAND.COM, copied out of the boot floppy."""
        shell = os.path.join(self.dir, "COMMAND.COM")
        if not os.path.exists(shell):
            with open(shell, "wb") as f:
                f.write(fatimage.Volume(os.path.join(self.dir, "cache", "boot.img")).get("COMMAND.COM"))
        return shell

    def run_batch(self, lines, scratch, files=(), images=(), floppy=None, floppy_options=("--fd",),
                  timeout=120):
        """Runs batch LINES with the kernel's shell (COMMAND.COM /C) from C:, the SCRATCH volume
        (as made by image()), after copying FILES to its root; the scratch volume keeps what the
        batch wrote. IMAGES are further hard disks (D:, ...), FLOPPY a data floppy (B:)."""
        scratch.put("RUN.BAT", b"\r\n".join(lines) + b"\r\n")
        for path in files:
            with open(path, "rb") as f:
                scratch.put(os.path.basename(path).upper(), f.read())
        options = ["--hd", scratch.path, "--cwd", "C:"]
        for path in images:
            options += ["--hd", path]
        if floppy:
            options += [floppy_options[0], floppy]
        return self.run(self.shell(), ["/C", "C:\\RUN.BAT"], options=options, timeout=timeout)


def main():
    """unittest.main() for a script that runs on the kernel named by KRONSET_DOS_KERNEL, or its
    skip when no kernels are at hand."""
    skip_without_kernels()
    unittest.main()


# One Dos for all tests of a module: the module takes these two as its own setUpModule and
# tearDownModule, and its tests reach the session as realdos.DOS.
DOS = None


def setUpModule():
    global DOS
    DOS = Dos()


def tearDownModule():
    global DOS
    if DOS:
        DOS.close()
    DOS = None


if __name__ == "__main__":
    # scripts/test.sh: one note on why the real-kernel tests were skipped, if they were.
    if skip_reason():
        print("note: " + skip_reason())
