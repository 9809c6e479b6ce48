"""The names table (names_table.py) through the Linux binary: one FAT16 image served as D:, the
rows one after the other, then the image read back; then the root rows at the root of every other
kind of drive."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fatimage  # noqa: E402
import names_table  # noqa: E402


class Names(unittest.TestCase):
    def test_table(self):
        with fatimage.TempDir() as tmp:
            volume = fatimage.make_volume(tmp / "names.img", 16)
            names_table.fill(volume)
            before = volume.snapshot()
            outputs, codes = {}, {}
            for n, cwd, args in names_table.ROWS:
                host = ["--drive", "D:=" + volume.spec] + (["--cd", "D:" + cwd] if cwd else [])
                run = fatimage.run_kronset(host, names_table.options(n) + args)
                outputs[n] = run.stdout.decode("cp437")
                codes[n] = run.code
            names_table.check(self, volume, before, outputs, "linux")
            # A line that reports an entry left ends the run with 1.
            self.assertEqual(codes, {1: 0, 2: 1, 3: 0, 4: 0, 5: 1, 6: 1, 7: 1, 8: 1, 9: 0, 10: 0, 11: 0, 12: 0,
                                     13: 0, 14: 0})

    def test_root_rows_on_every_drive_kind(self):
        """The root rows at the root of a FAT12 and a FAT32 image and of a partition on an MBR
        and on a GPT disk (the FAT16 image is the table's own), then on a host folder."""
        with fatimage.TempDir() as tmp:
            volumes = {
                "fat12": fatimage.make_volume(tmp / "f12.img", 12),
                "fat32": fatimage.make_volume(tmp / "f32.img", 32),
                "mbr#2": fatimage.make_disk(tmp / "mbr.img", [dict(size_kb=1024), dict(size_kb=20480, fat=16)])[1],
                "gpt#1": fatimage.make_disk(tmp / "gpt.img", [dict(size_kb=40960, fat=32)], table="gpt")[0],
            }
            for kind, volume in volumes.items():
                with self.subTest(kind):
                    names_table.fill_root(volume)
                    before = volume.snapshot()
                    lines = {}
                    for n, cwd, args in names_table.ROOT_ROWS:
                        run = fatimage.run_kronset(["--drive", "D:=" + volume.spec, "--cd", "D:" + cwd],
                                                   names_table.options(n) + args)
                        lines[n] = run.lines
                    stamped = names_table.check_root(self, volume, lines)
                    changed = fatimage.changed_ranges(before, volume.snapshot())
                    self.assertEqual(fatimage.stray_ranges(changed, stamped), [])
                    volume.fsck()

            # A host folder: rows 7 to 10; only the two files and T change.
            folder = tmp / "folder"
            (folder / "T").mkdir(parents=True)
            for name in ("R.TXT", "T/F.TXT", "T/G.TXT"):
                (folder / name).write_bytes(b"x")
                os.utime(folder / name, (0, 0))
            before = {str(p.relative_to(folder)): p.stat().st_mtime_ns for p in folder.rglob("*")}
            lines = {}
            for n, cwd, args in names_table.ROOT_ROWS:
                lines[n] = fatimage.run_kronset(["--drive", "D:=%s" % folder, "--cd", "D:" + cwd],
                                                names_table.options(n) + args).lines
            names_table.check_root(self, None, lines, rows=(7, 8))
            self.assertEqual(lines[9], ["Datei F.TXT okay.", "Datei R.TXT okay."])
            changed = sorted(p for p, t in before.items() if (folder / p).stat().st_mtime_ns != t)
            self.assertEqual(lines[10], ["Verzeichnis T okay."])
            self.assertEqual(changed, ["R.TXT", "T", "T/F.TXT"])


if __name__ == "__main__":
    unittest.main()
