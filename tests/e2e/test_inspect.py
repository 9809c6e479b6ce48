"""Seeing before writing: --list (and --json), --dry-run, --check.

One mtools image holds long names, nested directories, a label, a stamp of 31 February at hour
26 and a deleted entry. --list --json gives, entry for entry, what the tests' own reader finds
there (names, sizes, every stamp, a directory's "." and ".."); the table marks the impossible
stamp and keeps its columns. A dry run prints what the real run on a copy prints, on the same
streams, with the same status, while the image keeps every byte and its mtime (an image, a GPT
partition, a host folder); a shared lock held by another process does not keep it waiting.
--check --clamp names exactly the entries later than the epoch, and nothing once clamped.
"""

import datetime
import fcntl
import json
import os
import shutil
import struct
import subprocess
import unittest

import fatimage

KRONSET = os.environ.get("KRONSET", "")
ENV = dict(os.environ, TZ="UTC", LANG="en_US.UTF-8", LANGUAGE="en")
OLD = datetime.datetime(1999, 6, 1, 8, 30, 10)
NEW = datetime.datetime(2021, 3, 4, 5, 6, 8)
EPOCH = 946684800  # 2000-01-01 00:00:00 UTC


def kronset(*args, env=None):
    """kronset with UTF-8 output: (status, stdout, stderr) as text."""
    done = subprocess.run([KRONSET, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=dict(ENV, **(env or {})), timeout=120)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def make_fixture(path, offset_volume=None):
    vol = offset_volume or fatimage.make_volume(path, 16, label="INSPECT")
    vol.mkdir("Docs", "Docs/Deep Folder")
    vol.put("Docs/Long Report 2024.txt", b"report", stamp=NEW)
    vol.put("Docs/Deep Folder/x.txt", b"x", stamp=OLD)
    vol.put("PLAIN.TXT", b"plain text", stamp=OLD)
    vol.put("Gone For Good.txt", b"gone", stamp=NEW)
    vol.delete("Gone For Good.txt")
    # 31 February 2001, 26:00:00: a value FAT holds and no calendar does.
    entry = vol.entry("PLAIN.TXT")
    vol.write(entry.offset - vol.offset + 0x16,
              struct.pack("<HH", 26 << 11, ((2001 - 1980) << 9) | (2 << 5) | 31))
    return vol


# --- The reader's view ----------------------------------------------------------------------

def long_name(slots, entry):
    """The VFAT long name in the slots just before `entry`, or None."""
    units, index, want = [], entry.index - 1, fatimage.lfn_checksum(entry.name11)
    while index >= 0 and slots[index].is_long_name and slots[index].raw[13] == want:
        raw = slots[index].raw
        units += [struct.unpack_from("<H", raw, at)[0] for at in list(range(1, 11, 2)) +
                  list(range(14, 26, 2)) + list(range(28, 32, 2))]
        if raw[0] & 0x40:
            break
        index -= 1
    if not units:
        return None
    units = units[:units.index(0)] if 0 in units else units
    return struct.pack("<%dH" % len(units), *units).decode("utf-16-le")


def shown_name(entry):
    """The name a line shows for an entry without long name: its case flags applied."""
    base, ext = entry.name11[:8].rstrip(b" ").decode("cp437"), entry.name11[8:].rstrip(b" ").decode("cp437")
    base = base.lower() if entry.raw[0x0C] & 0x08 else base
    ext = ext.lower() if entry.raw[0x0C] & 0x10 else ext
    return base + ("." + ext if ext else "")


def stamp(date, time, tens=None):
    text = "%04d-%02d-%02dT%02d:%02d:%02d" % (1980 + (date >> 9), (date >> 5) & 15, date & 31,
                                             time >> 11, (time >> 5) & 63, (time & 31) * 2 + (tens or 0) // 100)
    return text + (".%02d" % (tens % 100) if tens is not None else "")


def reader_rows(vol, cluster=None, prefix=""):
    """What --list --json --recursive '*.*' should say of every live entry, from the reader."""
    cluster = vol.dir_cluster("") if cluster is None else cluster
    slots = vol.slots_at(cluster)
    rows, below = [], []
    for e in slots:
        if not e.is_live or e.short_name in (".", ".."):
            continue
        label = bool(e.attr & fatimage.ATTR_LABEL)
        directory = bool(e.attr & fatimage.ATTR_DIRECTORY)
        name = e.name11.rstrip(b" ").decode("cp437") if label else (long_name(slots, e) or shown_name(e))
        ctime, cdate, adate = struct.unpack_from("<HHH", e.raw, 0x0E)
        row = {"path": prefix + name, "name": name,
               "short_name": e.name11.rstrip(b" ").decode("cp437") if label else e.short_name,
               "type": "label" if label else "directory" if directory else "file",
               "size": None if label or directory else e.size,
               "write": stamp(e.date, e.time),
               "creation": stamp(cdate, ctime, e.raw[0x0D]) if (cdate, ctime, e.raw[0x0D]) != (0, 0, 0) else None,
               "access": stamp(adate, 0)[:10] if adate else None}
        if directory:
            dot, dotdot = vol.slots_at(e.cluster)[:2]
            row["dot_write"], row["dotdot_write"] = stamp(dot.date, dot.time), stamp(dotdot.date, dotdot.time)
            below.append((e.cluster, prefix + name + "\\"))
        rows.append(row)
    for first, path in below:
        rows += reader_rows(vol, first, path)
    return rows


class ListTest(unittest.TestCase):
    def test_list_shows_every_entry_as_the_reader_reads_it(self):
        with fatimage.TempDir() as tmp:
            vol = make_fixture(tmp / "list.img")
            before, mtime = vol.snapshot(), os.stat(vol.path).st_mtime_ns
            code, out, err = kronset("--image", vol.spec, "--list", "--json", "--recursive", "*.*")
            self.assertEqual((code, err), (0, ""))
            listed = [json.loads(line) for line in out.splitlines()]
            expected = reader_rows(vol)
            self.assertEqual(sorted(listed, key=lambda r: r["path"]), sorted(expected, key=lambda r: r["path"]))
            self.assertIn("Docs\\Deep Folder\\x.txt", [r["path"] for r in listed])
            self.assertNotIn("Gone For Good.txt", [r["name"] for r in listed])
            plain = next(r for r in listed if r["name"] == "PLAIN.TXT")
            self.assertEqual(plain["write"], "2001-02-31T26:00:00")
            # jq reads it.
            if shutil.which("jq"):
                paths = subprocess.run(["jq", "-r", ".path"], input=out.encode(), stdout=subprocess.PIPE,
                                       check=True).stdout.decode().splitlines()
                self.assertEqual(paths, [r["path"] for r in listed])

            # The table: the same entries, the impossible stamp marked, the path column aligned.
            code, out, err = kronset("--image", vol.spec, "--list", "--recursive", "*.*")
            self.assertEqual((code, err), (0, ""))
            header, *rows = out.splitlines()
            column = header.index("PATH")
            self.assertEqual(sorted(row[column:] for row in rows), sorted(r["path"] for r in listed))
            self.assertIn("2001-02-31 26:00:00!", next(row for row in rows if row.endswith("PLAIN.TXT")))
            self.assertNotIn("!", "".join(row for row in rows if not row.endswith("PLAIN.TXT")))

            # A target without a match: 1, and nothing written by any of these runs.
            code, out, err = kronset("--image", vol.spec, "--list", "NOPE.TXT", "PLAIN.TXT")
            self.assertEqual(code, 1)
            self.assertIn("NOPE.TXT", err)
            self.assertTrue(out.splitlines()[-1].endswith("PLAIN.TXT"))
            self.assertEqual(fatimage.changed_ranges(before, vol.snapshot()), [])
            self.assertEqual(os.stat(vol.path).st_mtime_ns, mtime)

    def test_list_reads_an_image_that_may_not_be_written(self):
        with fatimage.TempDir() as tmp:
            vol = make_fixture(tmp / "ro.img")
            os.chmod(vol.path, 0o444)
            user = fatimage.write_protect(vol)
            args = [KRONSET, "--image", vol.spec, "--list", "--json", "Docs"]
            if user is not None:
                args = ["setpriv", "--reuid=%d" % user, "--regid=%d" % user, "--clear-groups"] + args
            done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ENV)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(json.loads(done.stdout)["type"], "directory")


class DryRunTest(unittest.TestCase):
    # Each row: options and targets; every run ends as the real one does, errors included.
    CASES = [
        ["--date", "2024-12-24T10:20:30", "--recursive", "--all-stamps", "*.*", "NOPE.TXT"],
        ["--date", "2024-12-24T10:20:30", "/u", "Docs", "/u", "Docs\\*.*", "-q"],
        ["--clamp", "--all-stamps", "--recursive", "*.*"],
        ["--date", "2024-12-24", "/f", "PLAIN.TXT", "/i", "Docs", "/g1.1.2001", "/f", "Docs", "/i"],
        # What the run stamped is what it reads afterwards.
        ["--date", "2024-12-24T10:20:30", "PLAIN.TXT", "/f", "PLAIN.TXT", "/i"],
    ]

    def same_as_real_run(self, host, original, fresh_copy, snapshot, env):
        for case in self.CASES:
            with self.subTest(case=case):
                before = snapshot(original)
                dry = kronset(*host(original), "-n", *case, env=env)
                self.assertEqual(snapshot(original), before)
                real = kronset(*host(fresh_copy()), *case, env=env)
                self.assertEqual(dry, real)

    def test_image_and_gpt_partition(self):
        with fatimage.TempDir() as tmp:
            plain = make_fixture(tmp / "plain.img")
            gpt = make_fixture(None, fatimage.make_disk(tmp / "gpt.img", [{"size_kb": 20480, "fat": 16}],
                                                        table="gpt")[0])
            for vol in (plain, gpt):
                with self.subTest(image=vol.spec):
                    def snapshot(spec):
                        path = spec.split("#")[0]
                        with open(path, "rb") as f:
                            return f.read(), os.stat(path).st_mtime_ns

                    # Another reader's shared lock does not hold a dry run up.
                    with open(vol.path, "rb") as held:
                        fcntl.flock(held, fcntl.LOCK_SH)
                        self.same_as_real_run(lambda spec: ["--wait", "1", "--image", spec], vol.spec,
                                              lambda: fatimage.copy(vol, tmp / "copy.img").spec, snapshot,
                                              {"SOURCE_DATE_EPOCH": str(EPOCH)})

    def test_folder(self):
        with fatimage.TempDir() as tmp:
            root = tmp / "dry"
            (root / "Docs" / "Deep Folder").mkdir(parents=True)
            for name, when in (("PLAIN.TXT", OLD), ("Docs/Long Report 2024.txt", NEW),
                               ("Docs/Deep Folder/x.txt", OLD)):
                (root / name).write_bytes(b"data")
                seconds = when.replace(tzinfo=datetime.timezone.utc).timestamp()
                os.utime(root / name, (seconds, seconds))

            def fresh_copy():
                shutil.rmtree(tmp / "real", ignore_errors=True)
                return shutil.copytree(root, tmp / "real")

            def snapshot(root):
                # A listing reads a directory (its access time may move); files are never read.
                return sorted((str(p), p.stat().st_mtime_ns, p.is_dir() or p.stat().st_atime_ns)
                              for p in root.rglob("*"))

            self.same_as_real_run(lambda d: ["--drive", "D:=" + str(d), "--cd", "D:\\"], root, fresh_copy,
                                  snapshot, {"SOURCE_DATE_EPOCH": str(EPOCH)})


class CheckTest(unittest.TestCase):
    def test_check_names_what_a_clamp_would_change_and_nothing_after_it(self):
        with fatimage.TempDir() as tmp:
            vol = make_fixture(tmp / "check.img")
            env = {"SOURCE_DATE_EPOCH": str(EPOCH)}
            args = ["--image", vol.spec, "--check", "--clamp", "--recursive", "--all-stamps", "*.*"]
            before = vol.snapshot()
            code, out, err = kronset(*args, "--json", env=env)
            self.assertEqual((code, err), (1, ""))
            rows = [json.loads(line) for line in out.splitlines()]
            # Every entry with a stamp later than the epoch (PLAIN.TXT's 31 February 2001 too), and
            # their "." and ".."; x.txt, copied from 1999 with all its stamps, is not named.
            written = {r["path"] for r in rows if "write" in r}
            self.assertEqual(written, {"INSPECT", "PLAIN.TXT", "Docs", "Docs\\.", "Docs\\..", "Docs\\Long Report 2024.txt",
                                       "Docs\\Deep Folder", "Docs\\Deep Folder\\.", "Docs\\Deep Folder\\.."})
            self.assertEqual({r["path"] for r in rows}, written)
            report = next(r for r in rows if r["path"] == "Docs\\Long Report 2024.txt")
            self.assertEqual(report["write"], {"has": "2021-03-04T05:06:08", "gets": "2000-01-01T00:00:00"})
            # The table says the same, one line an entry.
            code, out, err = kronset(*args, env=env)
            self.assertEqual(code, 1)
            self.assertEqual([line.split(": ")[0] for line in out.splitlines()], [r["path"] for r in rows])
            self.assertIn("Docs\\Long Report 2024.txt: write 2021-03-04 05:06:08 -> 2000-01-01 00:00:00", out)
            self.assertEqual(fatimage.changed_ranges(before, vol.snapshot()), [])

            real = kronset(*[a for a in args if a != "--check"], env=env)
            self.assertEqual(real[0], 0, real)
            self.assertEqual(kronset(*args, env=env), (0, "", ""))
            self.assertEqual(kronset(*args, "--json", env=env), (0, "", ""))

    def test_check_names_dot_entries_by_their_directory(self):
        # DOS mode writes a directory's "." and ".."; UNIX mode its "." and each child's "..".
        with fatimage.TempDir() as tmp:
            vol = make_fixture(tmp / "modes.img")
            for mode, named in (([], ["Docs", "Docs\\.", "Docs\\.."]),
                                (["/u"], ["Docs", "Docs\\.", "Docs\\Deep Folder\\.."])):
                code, out, err = kronset("--image", vol.spec, "--check", "--date", "2030-01-02T03:04:06", *mode,
                                         "Docs")
                self.assertEqual((code, err), (1, ""))
                self.assertEqual([line.split(": ")[0] for line in out.splitlines()], named)
                self.assertTrue(all(line.endswith("-> 2030-01-02 03:04:06") for line in out.splitlines()), out)

    def test_check_judges_an_image_that_may_not_be_written(self):
        # A CI job checks a read-only artifact, or an image an emulator holds a lock on: --check
        # judges it as a writable one (the same lines, 1 before a clamp, 0 after it, no refusal),
        # --list reads it; a dry run shows the real run's refusal.
        with fatimage.TempDir() as tmp:
            env = dict(ENV, SOURCE_DATE_EPOCH=str(EPOCH))
            check = ["--check", "--clamp", "--recursive", "--all-stamps", "*.*"]
            unclamped = make_fixture(tmp / "unclamped.img")
            clamped = fatimage.copy(unclamped, tmp / "clamped.img")
            self.assertEqual(kronset("--image", clamped.spec, *check[1:], env=env)[0], 0)
            judged = {vol.spec: kronset("--image", vol.spec, *check, env=env) for vol in (unclamped, clamped)}
            self.assertEqual([code for code, _, _ in judged.values()], [1, 0])

            def run(vol, user, *args):
                command = [KRONSET, "--image", vol.spec, *args]
                if user is not None:
                    command = ["setpriv", "--reuid=%d" % user, "--regid=%d" % user, "--clear-groups"] + command
                done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=120)
                return done.returncode, done.stdout.decode(), done.stderr.decode()

            def judge_alike(vol, user):
                self.assertEqual(run(vol, user, *check), judged[vol.spec])
                self.assertEqual(run(vol, user, "--list", "--recursive", "*.*")[0], 0)
                code, out, err = run(vol, user, "-n", *check[1:])
                self.assertEqual(code, 1)
                self.assertIn("used read-only, no stamp is written there", err)

            for vol in (unclamped, clamped):
                before = vol.snapshot()
                with self.subTest(image=vol.spec, refusal="lock"), open(vol.path, "rb") as held:
                    # QEMU's way: a shared OFD lock on a byte of the image.
                    fcntl.fcntl(held, fcntl.F_OFD_SETLK, struct.pack("hhqqi", fcntl.F_RDLCK, 0, 100, 1, 0))
                    judge_alike(vol, None)
                with self.subTest(image=vol.spec, refusal="read-only file"):
                    judge_alike(vol, fatimage.write_protect(vol))
                self.assertEqual(fatimage.changed_ranges(before, vol.snapshot()), [])


if __name__ == "__main__":
    unittest.main()
