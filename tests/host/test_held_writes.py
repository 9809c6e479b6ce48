"""What reaches the disk when files are stamped on an image, and what the lines then say: only the
bytes of the named entries' stamp fields that change are written, so a program that takes no
lock (mtools) keeps what it wrote between them; whatever keeps a stamp from the disk (an entry
renamed since its open, a failed write, a failed flush) is an error line for that entry and exit
status 1, with standard output a pipe (stamps held until their lines are shown) and a terminal
(each stamp written at its close) alike.

The failures and the forced moment come from kronset_fault_run (tests/host/fault_run.cpp): the
program itself with a fault plan from its environment. Every image is read back from outside.
"""

import datetime
import os
import pathlib
import pty
import select
import shutil
import subprocess
import time
import unittest

from hostprobe import fatimage

FAULT_RUN = os.environ.get("KRONSET_FAULT_RUN", "")
OLD = datetime.datetime(1999, 12, 31, 23, 59, 58)
NEW = datetime.datetime(2024, 7, 1, 9, 5, 6)
STAMP_ARGS = ["/g1.7.2024", "/v9.05.06"]
NAMES = ["A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT", "F.TXT"]
TARGETS = ["DOCS\\A.TXT", "DOCS\\C.TXT", "DOCS\\E.TXT"]
WRITE_FIELDS = [(0x16, 0x1A)]
ALL_FIELDS = [(0x0D, 0x14), (0x16, 0x1A)]
MTOOLS_ENV = {"MTOOLS_SKIP_CHECK": "1", "TZ": "UTC"}


def run(host_args, program_args, terminal, env=None, encoding="--cp437", program=None):
    """kronset_fault_run with standard output a pipe or a terminal: (exit code, lines, stderr).
    With --utf8 the lines come as UTF-8 with LF."""
    args = [program or FAULT_RUN, encoding] + host_args + ["--"] + program_args
    full_env = dict(os.environ, **MTOOLS_ENV, **(env or {}))
    if encoding == "--utf8":
        assert not terminal
        done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=full_env, timeout=120)
        return done.returncode, done.stdout.decode().splitlines(), done.stderr.decode()
    if not terminal:
        done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=full_env, timeout=120)
        return done.returncode, done.stdout.decode("cp437").split("\r\n")[:-1], done.stderr.decode()
    master, slave = pty.openpty()
    # The terminal must pass the program's bytes as they are: no CR LF translation.
    subprocess.run(["stty", "raw", "-echo"], stdin=slave, check=True)
    process = subprocess.Popen(args, stdout=slave, stderr=subprocess.PIPE, env=full_env)
    os.close(slave)
    out = b""
    while True:
        ready, _, _ = select.select([master], [], [], 120)
        if not ready:
            break
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    os.close(master)
    err = process.stderr.read().decode()
    process.stderr.close()
    process.wait(timeout=120)
    return process.returncode, out.decode("cp437").split("\r\n")[:-1], err


def make_docs(path):
    vol = fatimage.make_volume(path, 32)
    vol.mkdir("DOCS")
    for name in NAMES:
        vol.put("DOCS/" + name, name.encode(), stamp=OLD)
    vol.fsck()
    return vol


def changes_outside(vol, before, names, fields):
    """The changed byte ranges that do not lie in the given fields of the named entries of DOCS."""
    entries = {e.short_name: e for e in vol.entries("DOCS")}
    allowed = [(entries[n].offset + lo, entries[n].offset + hi) for n in names for lo, hi in fields]
    return [(s, e) for s, e in fatimage.changed_ranges(before, vol.snapshot())
            if not any(lo <= s and e <= hi for lo, hi in allowed)]


@unittest.skipUnless(FAULT_RUN, "set KRONSET_FAULT_RUN to kronset_fault_run")
class HeldWrites(unittest.TestCase):
    def setUp(self):
        self.tmp = fatimage.TempDir()
        self.dir = self.tmp.__enter__()
        self.base = make_docs(self.dir / "base.img")

    def tearDown(self):
        self.tmp.__exit__(None, None, None)

    def fresh(self, name):
        return fatimage.copy(self.base, self.dir / name)

    def test_a_writer_without_lock_between_the_read_and_the_write(self):
        # Between the fresh read of the stamped entries' sector and the write, mtools deletes B
        # and makes D read-only, both between stamped entries: both stay so. The changed bytes go
        # through a mapping of the image (all of it, or 2 MB windows), or as writes on the kernel's
        # ring, or by pwrite.
        for terminal in (False, True):
            for all_stamps, fields in ((False, WRITE_FIELDS), (True, ALL_FIELDS)):
                for way in ("mapping", "windows", "ring", "pwrite"):
                    with self.subTest(terminal=terminal, all_stamps=all_stamps, way=way):
                        vol = self.fresh("lockless.img")
                        snap = self.dir / "snap.img"
                        if snap.exists():
                            snap.unlink()
                        img = vol.path
                        hook = ("[ -e {s} ] || {{ mdel -i {i} ::/DOCS/B.TXT && mattrib -i {i} +r ::/DOCS/D.TXT"
                                " && cp {i} {s}; }}").format(i=img, s=snap)
                        env = {"KRONSET_BEFORE_WRITE": hook}
                        if way == "windows":
                            env["KRONSET_MAP_WINDOWS"] = "1"
                        elif way != "mapping":
                            env["KRONSET_NO_MAPPING"] = "1"
                        if way == "pwrite":
                            env["KRONSET_NO_RING"] = "1"
                        code, lines, err = run(["--image", str(img)] + (["--all-stamps"] if all_stamps else []),
                                               STAMP_ARGS + TARGETS, terminal, env)
                        self.assertEqual((code, lines, err), (0, [
                            "Datei A.TXT okay.", "Datei C.TXT okay.", "Datei E.TXT okay."], ""))
                        self.assertTrue(snap.exists())
                        after_hook = fatimage.Snapshot(snap)
                        self.assertEqual(changes_outside(vol, after_hook, ["A.TXT", "C.TXT", "E.TXT"], fields), [])
                        live = {e.short_name for e in vol.entries("DOCS") if e.is_live}
                        self.assertNotIn("B.TXT", live)
                        self.assertTrue(vol.entry("DOCS/D.TXT").attr & fatimage.ATTR_READ_ONLY)
                        for name in ("A.TXT", "C.TXT", "E.TXT"):
                            self.assertEqual(vol.entry("DOCS/" + name).stamp, fatimage.pack(NEW))
                        vol.fsck()

    def test_an_image_cut_short_before_the_write(self):
        # The image loses its end between the fresh read and the write: at a page's start (the
        # stores through the mapping fault) or inside the entries' sector, between A and C (the
        # stores past the end land in the last page and would be lost). Nothing is written past
        # the end the file has then, whichever way the bytes go; the entries past it get error
        # lines, A before it is stamped.
        a = self.base.entry("DOCS/A.TXT").offset
        for cut, okay in ((a // 4096 * 4096, []), (self.base.entry("DOCS/C.TXT").offset, ["A.TXT"])):
            for way in ("mapping", "windows", "ring", "pwrite"):
                with self.subTest(cut=cut, way=way):
                    fresh = self.fresh("cut-%s.img" % way)
                    env = {"KRONSET_BEFORE_WRITE": "truncate -s %d %s" % (cut, fresh.path)}
                    if way == "windows":
                        env["KRONSET_MAP_WINDOWS"] = "1"
                    elif way != "mapping":
                        env["KRONSET_NO_MAPPING"] = "1"
                    if way == "pwrite":
                        env["KRONSET_NO_RING"] = "1"
                    code, lines, err = run(["--image", str(fresh.path)], STAMP_ARGS + TARGETS, False, env)
                    # An entry past the cut: its write fails, or (where an earlier batch was written
                    # by then, as a slow machine does) its fresh read or its search does; a search
                    # that breaks off after a match says so too. No okay line past the cut.
                    self.assertEqual(code, 1)
                    for name in ("A.TXT", "C.TXT", "E.TXT"):
                        mine = [line for line in lines if name in line]
                        broken = "Fehler 152: Konnte Datei DOCS\\%s nicht finden!?" % name
                        allowed = ["Datei %s okay." % name] if name in okay else [
                            "Fehler 29 bei Datei %s!" % name, "Fehler 21 bei Datei %s!" % name, broken]
                        self.assertIn(mine[0], allowed)
                        self.assertTrue(set(mine[1:]) <= {broken}, lines)
                    self.assertIn("cut short", err)
                    self.assertEqual(os.path.getsize(fresh.path), cut)
                    with open(fresh.path, "rb") as f:
                        f.seek(a + 0x16)
                        stamp = int.from_bytes(f.read(4), "little")
                    if okay:
                        self.assertEqual(stamp, fatimage.pack(NEW))

    def test_an_entry_renamed_since_its_open_is_an_error_line(self):
        # mtools renames C between its open and the fresh read of its sector.
        for terminal in (False, True):
            with self.subTest(terminal=terminal):
                vol = self.fresh("renamed.img")
                snap = self.dir / "snap-renamed.img"
                if snap.exists():
                    snap.unlink()
                hook = "[ -e {s} ] || {{ mren -i {i} ::/DOCS/C.TXT ::/DOCS/Z.TXT && cp {i} {s}; }}".format(
                    i=vol.path, s=snap)
                code, lines, err = run(["--image", str(vol.path)], STAMP_ARGS + TARGETS, terminal,
                                       {"KRONSET_BEFORE_HELD_READ": hook})
                self.assertEqual((code, lines), (1, [
                    "Datei A.TXT okay.", "Fehler 0 bei Datei C.TXT!", "Datei E.TXT okay."]))
                self.assertEqual(changes_outside(vol, fatimage.Snapshot(snap), ["A.TXT", "E.TXT"], WRITE_FIELDS), [])
                self.assertEqual(vol.entry("DOCS/Z.TXT").stamp, fatimage.pack(OLD))
                vol.fsck()

    def test_error_lines_of_held_stamps_in_the_users_language_on_standard_error(self):
        # In UTF-8 the okay line of a refused stamp leaves standard output; its error line, in the
        # user's language, goes to standard error, in the order of the lines. Here C is renamed
        # before the fresh read, and every write from the second run on fails (C, E).
        english = {"LANG": "en_US.UTF-8", "LANGUAGE": "en"}
        # The program finds its catalogues beside it: a copy beside the build's.
        program = self.dir / "kronset_fault_run"
        shutil.copy(FAULT_RUN, program)
        (self.dir / "locale").symlink_to(pathlib.Path(FAULT_RUN).resolve().parent.parent / "locale")
        for env, out, errors in (
                # The rename once: a slow run (a loaded machine, the sanitizers) shows its lines in
                # more than one batch, and the hook runs before each.
                (dict(english, KRONSET_BEFORE_HELD_READ="mren -i {i} ::/DOCS/C.TXT ::/DOCS/Z.TXT 2>/dev/null || true"),
                 ["File A.TXT okay.", "File E.TXT okay."],
                 ["kronset: cannot stamp 'C.TXT': the entry changed on the disk meanwhile (DOS error 0)"]),
                (dict(english, KRONSET_FAIL_RUN="2", KRONSET_FAIL_RUNS_FROM="1", KRONSET_FAIL_ERRNO="5"),
                 ["File A.TXT okay."], ["kronset: cannot stamp '%s': write error: the stamp may not be on the disk "
                                        "(DOS error 29)" % name for name in ("C.TXT", "E.TXT")]),
                ({"LANG": "de_DE.UTF-8", "KRONSET_FAIL_SYNC": "1"}, [],
                 ["kronset: Zeitstempel von '%s' nicht gesetzt: Schreibfehler: der Zeitstempel ist nicht sicher "
                  "auf dem Datenträger (DOS-Fehler 29)" % name for name in ("A.TXT", "C.TXT", "E.TXT")])):
            with self.subTest(errors=errors):
                vol = self.fresh("utf8.img")
                env = {k: v.format(i=vol.path) for k, v in env.items()}
                code, lines, err = run(["--image", str(vol.path)], STAMP_ARGS + TARGETS, False, env, "--utf8",
                                       program)
                self.assertEqual(code, 1)
                shown = [line for line in err.splitlines() if "(DOS" in line]   # not the notes
                if "KRONSET_FAIL_SYNC" in env:
                    # Lines shown before the failed flush stay; each gets its error line after.
                    self.assertEqual(shown, errors)
                    self.assertTrue(all(line.endswith("okay.") for line in lines), lines)
                else:
                    self.assertEqual((lines, shown), (out, errors))
                vol.fsck()

    def test_failed_writes_are_error_lines(self):
        # Every run of bytes from the second on fails: C and E keep their stamps, in a pipe (one
        # batch) and on a terminal (the close, then the sector method, both refused).
        for errno_name, number in (("ENOSPC", 28), ("EIO", 5)):
            for terminal in (False, True):
                with self.subTest(errno=errno_name, terminal=terminal):
                    vol = self.fresh("failing.img")
                    before = vol.snapshot()
                    code, lines, err = run(["--image", str(vol.path)], STAMP_ARGS + TARGETS, terminal, {
                        "KRONSET_FAIL_RUN": "2", "KRONSET_FAIL_RUNS_FROM": "1", "KRONSET_FAIL_ERRNO": str(number)})
                    self.assertEqual((code, lines), (1, [
                        "Datei A.TXT okay.", "Fehler 29 bei Datei C.TXT!", "Fehler 29 bei Datei E.TXT!"]))
                    self.assertIn(os.strerror(number), err)
                    self.assertEqual(changes_outside(vol, before, ["A.TXT"], WRITE_FIELDS), [])
                    self.assertEqual(vol.entry("DOCS/A.TXT").stamp, fatimage.pack(NEW))
                    self.assertEqual(vol.entry("DOCS/C.TXT").stamp, fatimage.pack(OLD))
                    vol.fsck()

    def test_a_failed_flush_makes_every_line_since_an_error_line(self):
        for terminal in (False, True):
            with self.subTest(terminal=terminal):
                vol = self.fresh("unsynced.img")
                code, lines, err = run(["--image", str(vol.path)], STAMP_ARGS + TARGETS + ["DOCS"], terminal,
                                       {"KRONSET_FAIL_SYNC": "1"})
                errors = ["Fehler 29 bei Datei A.TXT!", "Fehler 29 bei Datei C.TXT!",
                          "Fehler 29 bei Datei E.TXT!", "Fehler 29 bei Verzeichnis DOCS!"]
                okay = ["Datei A.TXT okay.", "Datei C.TXT okay.", "Datei E.TXT okay.", "Verzeichnis DOCS okay."]
                # Lines already shown (on a terminal each one, in a pipe those older than 20 ms)
                # are followed by their error lines; lines still waiting turn into them.
                shown = [k for k in range(len(okay) + 1) if lines == okay[:k] + errors[k:] + errors[:k]]
                self.assertEqual(code, 1)
                self.assertTrue(shown, lines)
                self.assertIn("fdatasync failed", err)
                if terminal:
                    self.assertEqual(shown, [len(okay)])
                vol.fsck()

    def test_mtools_writing_between_stamped_entries_in_a_loop(self):
        # mtools makes and deletes files in the free slots between the stamped entries while
        # kronset stamps them again and again: what mtools leaves is what the directory holds.
        vol = fatimage.make_volume(self.dir / "loop.img", 16)
        vol.mkdir("W")
        names = ["F%02d.TXT" % k for k in range(40)]
        vol.put_many("W", names, b"x")
        vol.delete(*["W/" + n for n in names[1::2]])
        kept = names[0::2]
        writer = subprocess.Popen(["sh", "-c", """
            i=0; echo y > {d}/y.txt
            while [ ! -e {d}/stop ]; do
                mcopy -i {i} {d}/y.txt ::/W/N$i.TXT || exit 1
                [ $i -gt 0 ] && {{ mdel -i {i} ::/W/N$((i-1)).TXT || exit 1; }}
                i=$((i+1))
            done
            echo $((i-1)) > {d}/last""".format(i=vol.path, d=self.dir)], env=dict(os.environ, **MTOOLS_ENV))
        try:
            deadline = time.time() + 4
            rounds = 0
            while time.time() < deadline:
                day = 1 + rounds % 2
                code, lines, err = run(["--image", str(vol.path)],
                                       ["/g%d.1.2001" % day, "W\\F*.TXT"], False)
                self.assertEqual(code, 0, (lines, err))
                rounds += 1
        finally:
            (self.dir / "stop").touch()
            self.assertEqual(writer.wait(timeout=60), 0)
        last = int((self.dir / "last").read_text())
        live = {e.short_name for e in vol.entries("W") if e.is_live and e.short_name not in (".", "..")}
        self.assertEqual(live, set(kept) | {"N%d.TXT" % last})
        vol.fsck()


if __name__ == "__main__":
    unittest.main()
