"""Volumes that must not be written: one the kernel has mounted, one another process holds a lock
on (as QEMU does on the image it runs on), and a read-only image or device.
The run serves them for reading, reports every entry it would stamp with its error line, and
leaves every byte as it was.

A FAT volume the kernel can mount needs vfat, which a test machine may lack. The mounted case is
therefore a device that holds two file systems at once: an ext2 file system in its first 8 MB,
which the kernel mounts, and a FAT16 volume whose boot sector stands in the ext2 boot block
(which ext2 leaves unused) and whose FATs, root and data lie behind the ext2 file system. Loop
devices and mounting need root; without them those tests are skipped with the reason.
"""

import contextlib
import datetime
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import time
import unittest

import fatimage

STAMPED = datetime.datetime(2001, 2, 3, 4, 5, 6)
PROGRAM = ["/g1.1.2000", "*.*", "SUB", "/u", "SUB", "SUB\\*.*"]
MOUNTED_NOTE = "is mounted by the system: used read-only, no stamp is written there"
LOCKED_NOTE = "is locked by another process (an emulator running on it?): used read-only, no stamp is written there"

# A second process that takes a lock on a file and holds it until its standard input closes.
HOLDER = """
import fcntl, os, struct, sys
kind, path = sys.argv[1], sys.argv[2]
fd = os.open(path, os.O_RDWR)
if kind == "ofd-read":      # QEMU's way: shared OFD locks on single bytes of the image
    fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hhqqi", fcntl.F_RDLCK, 0, 100, 1, 0))
elif kind == "ofd-write":
    fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hhqqi", fcntl.F_WRLCK, 0, 200, 1, 0))
elif kind == "flock":       # another kronset, or a script that takes turns on the image
    fcntl.flock(fd, fcntl.LOCK_EX)
else:                       # a POSIX record lock over the whole file
    fcntl.lockf(fd, fcntl.LOCK_EX)
print("locked", flush=True)
sys.stdin.read()
"""


@contextlib.contextmanager
def lock_held(kind, path):
    holder = subprocess.Popen([sys.executable, "-c", HOLDER, kind, str(path)], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE)
    try:
        assert holder.stdout.readline() == b"locked\n"
        yield holder
    finally:
        holder.stdin.close()
        holder.stdout.close()
        holder.wait(timeout=10)


def populate(vol):
    vol.mkdir("SUB", "SUB/KID")
    vol.put("A.TXT", b"a", stamp=STAMPED)
    vol.put("HIDDEN.DAT", b"h", stamp=STAMPED)
    vol.attrib("HIDDEN.DAT", "+h")
    vol.put("SUB/B.TXT", b"b", stamp=STAMPED)
    return vol


def expected_lines(vol, form="Fehler 19 bei %s %s!"):
    """A line for each entry the command line names: by default its error 19 (write-protected)."""
    def line(entry):
        return form % ("Verzeichnis" if entry.attr & fatimage.ATTR_DIRECTORY else "Datei", entry.short_name)

    sub = vol.entry("SUB")
    return ([line(e) for e in vol.entries()] + [line(sub)] * 2
            + [line(e) for e in vol.entries("SUB")])


def need(command):
    if os.geteuid() != 0 or not shutil.which(command):
        raise unittest.SkipTest("needs root and %s" % command)


@contextlib.contextmanager
def mounted(device, mountpoint):
    mountpoint.mkdir()
    result = subprocess.run(["mount", "-t", "ext2", "-o", "ro", device, str(mountpoint)],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise unittest.SkipTest("cannot mount: " + result.stderr.decode(errors="replace"))
    try:
        yield
    finally:
        subprocess.run(["umount", str(mountpoint)])


def ext2_with_fat(tmp):
    """A 16 MB image: ext2 in its first 8 MB, a FAT16 volume over the whole 16 MB whose reserved
    sectors cover the ext2 part. Returns the image file and the FAT volume as mtools made it."""
    fat = fatimage.Volume(tmp / "fat.img")
    subprocess.run(["mkfs.fat", "-C", "-F", "16", "-R", "16384", "-s", "1", "-i", "1234ABCD",
                    "--invariant", str(fat.path), "16384"], check=True, stdout=subprocess.DEVNULL)
    populate(fat)
    both = tmp / "both.img"
    with open(both, "wb") as f:
        f.truncate(16 << 20)
    subprocess.run(["mkfs.ext2", "-q", "-F", str(both), "8192"], check=True)
    data = fat.path.read_bytes()
    with open(both, "r+b") as f:
        f.write(data[:512])
        f.seek(8 << 20)
        f.write(data[8 << 20:])
    return both, fat


class WriteRefusal(unittest.TestCase):
    def assert_refused(self, spec, expected, user=None, note=None, host=()):
        before = None if str(spec).startswith("/dev/") else pathlib.Path(spec).read_bytes()
        args = [fatimage.KRONSET, "--cp437", "--image", str(spec)] + list(host) + ["--"] + PROGRAM
        if user is not None:
            args = ["setpriv", "--reuid=%d" % user, "--regid=%d" % user, "--clear-groups"] + args
        result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        lines = result.stdout.decode("cp437").split("\r\n")[:-1]
        self.assertEqual((result.returncode, lines), (1, expected))
        if note:
            self.assertIn(note, result.stderr.decode())
        if before is not None:
            self.assertEqual(pathlib.Path(spec).read_bytes(), before)

    def test_mounted_device_and_the_image_behind_it(self):
        need("mount")
        need("losetup")
        with fatimage.TempDir() as tmp:
            both, fat = ext2_with_fat(tmp)
            expected = expected_lines(fat)
            before = both.read_bytes()
            with fatimage.loop_device(both) as device, mounted(device, tmp / "mnt"):
                self.assertIn(device, pathlib.Path("/proc/self/mounts").read_text())
                self.assert_refused(device, expected, note=MOUNTED_NOTE)
                self.assert_refused(both, expected, note=MOUNTED_NOTE)
            self.assertEqual(both.read_bytes(), before)
            # Once unmounted, the same run stamps: the refusal came from the mount alone.
            run = fatimage.run_kronset(["--image", str(both)], PROGRAM)
            self.assertEqual(run.lines, expected_lines(fat, "%s %s okay."))

    def test_image_locked_by_another_process(self):
        with fatimage.TempDir() as tmp:
            vol = populate(fatimage.make_volume(tmp / "locked.img", 16))
            expected = expected_lines(vol)
            for kind in ["ofd-read", "ofd-write", "posix"]:
                with self.subTest(kind=kind), lock_held(kind, vol.path):
                    self.assert_refused(vol.path, expected, note=LOCKED_NOTE)
            # The lock gone, the same run stamps: the refusal came from the lock alone.
            run = fatimage.run_kronset(["--image", str(vol.path)], PROGRAM)
            self.assertEqual((run.code, run.lines, run.stderr), (0, expected_lines(vol, "%s %s okay."), ""))

    def test_read_only_image(self):
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            raise unittest.SkipTest("needs root and setpriv to run as another user")
        with fatimage.TempDir() as tmp:
            vol = populate(fatimage.make_volume(tmp / "ro.img", 16))
            os.chmod(vol.path, 0o444)
            os.chmod(tmp, 0o755)
            self.assert_refused(vol.path, expected_lines(vol), user=65534,
                                note="cannot be opened for writing (Permission denied): used read-only")

    def test_image_on_a_read_only_file_system(self):
        need("mount")
        with fatimage.TempDir() as tmp:
            (tmp / "ro").mkdir()
            vol = populate(fatimage.make_volume(tmp / "ro" / "ro.img", 16))
            (tmp / "mnt").mkdir()
            subprocess.run(["mount", "--bind", str(tmp / "ro"), str(tmp / "mnt")], check=True)
            try:
                if subprocess.run(["mount", "-o", "remount,ro,bind", str(tmp / "mnt")]).returncode != 0:
                    raise unittest.SkipTest("cannot remount read-only")
                self.assert_refused(tmp / "mnt" / "ro.img", expected_lines(vol),
                                    note="cannot be opened for writing (Read-only file system): used read-only")
            finally:
                subprocess.run(["umount", str(tmp / "mnt")])

    def test_flock_held_by_another_process(self):
        # A lock that takes turns: the run waits for it, saying after a second who holds it; with
        # --wait the wait is bounded, and then the image is used read-only; a break during the
        # wait ends the run as a break does. Nothing is written while another holds the lock.
        with fatimage.TempDir() as tmp:
            vol = populate(fatimage.make_volume(tmp / "turns.img", 16))
            before = vol.path.read_bytes()
            args = [fatimage.KRONSET, "--cp437", "--image", str(vol.path)]
            with lock_held("flock", vol.path) as holder:
                waiting = "is locked by another process (pid %d, python" % holder.pid
                self.assert_refused(vol.path, expected_lines(vol), note=waiting, host=["--wait", "1.2"])
                self.assert_refused(vol.path, expected_lines(vol), note="after 0 seconds", host=["--wait=0"])
                for signum in (signal.SIGINT, signal.SIGTERM):
                    run = subprocess.Popen(args + PROGRAM, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                    time.sleep(0.5)
                    run.send_signal(signum)
                    out, err = run.communicate(timeout=10)
                    self.assertEqual((run.returncode, out, err), (255, b"", b""))
                self.assertEqual(vol.path.read_bytes(), before)
                # Without --wait the run waits as long as it takes: here until the lock is let go.
                run = subprocess.Popen(args + PROGRAM, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                time.sleep(1.5)
                self.assertEqual(vol.path.read_bytes(), before)
            out, err = run.communicate(timeout=30)
            self.assertEqual(run.returncode, 0, err)
            self.assertIn(waiting, err.decode())
            self.assertEqual(out.decode("cp437").split("\r\n")[:-1], expected_lines(vol, "%s %s okay."))
            vol.fsck()

    def test_read_only_device(self):
        need("losetup")
        with fatimage.TempDir() as tmp:
            vol = populate(fatimage.make_volume(tmp / "dev.img", 32))
            before = vol.snapshot()
            with fatimage.loop_device(vol.path, read_only=True) as device:
                self.assert_refused(device, expected_lines(vol), note="is a read-only device: used read-only")
            self.assertEqual(vol.snapshot(), before)


if __name__ == "__main__":
    unittest.main()
