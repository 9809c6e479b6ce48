"""Damaged directories on FAT12/16/32 images: what is no directory is neither walked nor written
inside, and says so.

One small tree (A, A\\B, A\\B\\C with files, FOX.TXT and Z.TXT in the root) is damaged one way
per case, as fsck.fat would find it:

- cross: a directory entry XDIR points at FOX.TXT's data;
- self, ancestor, root: a subdirectory entry points at its own directory, at an ancestor, or at
  the root (cluster 0);
- twin: a second entry A\\T2 points at A\\B (the walk meets B once);
- circle, outside: A\\B's cluster chain runs in a circle or leaves the volume.

Each run ends at once with the error line of the damaged entry and exit status 1. Read back from
outside: every other entry of the tree carries the stamp, and every changed byte lies in the time
and date words of an entry the run reported as stamped (FOX.TXT's data keeps every byte). fsck.fat
-n finds the clean tree clean after its run.
"""

import datetime
import os
import unittest

import fatimage

NEW = datetime.datetime(2000, 1, 1, 12, 0, 0)
STAMP = fatimage.pack(NEW)
STAMP_ARGS = ["/g1.1.2000", "/v12.00.00"]
FOX = b"The quick brown fox jumps over the lazy dog. " * 30

HEALTHY = ["A", "A/.", "A/..", "A/B", "A/B/.", "A/B/..", "A/B/C", "A/B/C/.", "A/B/C/..",
           "A/B/C/F.TXT", "A/G.TXT", "FOX.TXT", "Z.TXT"]
HEALTHY_LINES = ["Verzeichnis A okay.", "Datei FOX.TXT okay.", "Datei Z.TXT okay.",
                 "Verzeichnis A\\B okay.", "Datei A\\G.TXT okay.", "Verzeichnis A\\B\\C okay.",
                 "Datei A\\B\\C\\F.TXT okay."]


def build(vol):
    vol.mkdir("A", "A/B", "A/B/C")
    vol.put("A/B/C/F.TXT", b"f")
    vol.put("A/G.TXT", b"g")
    vol.put("FOX.TXT", FOX)
    vol.put("Z.TXT", b"z")


def point(vol, path, cluster):
    """Makes the directory entry at `path` point at `cluster`."""
    vol._point_entry(vol.entry(path).offset - vol.offset, cluster)


def cross(vol):
    vol.mkdir("XDIR")
    point(vol, "XDIR", vol.entry("FOX.TXT").cluster)


def self_reference(vol):
    vol.mkdir("A/SELF")
    point(vol, "A/SELF", vol.entry("A").cluster)


def ancestor(vol):
    vol.mkdir("A/B/UP")
    point(vol, "A/B/UP", vol.entry("A").cluster)


def root(vol):
    vol.mkdir("A/B/TOP")
    point(vol, "A/B/TOP", 0)


def twin(vol):
    vol.mkdir("A/T2")
    point(vol, "A/T2", vol.entry("A/B").cluster)


def circle(vol):
    b = vol.entry("A/B").cluster
    vol.set_fat_entry(b, b)


def outside(vol):
    vol.set_fat_entry(vol.entry("A/B").cluster, vol.layout.cluster_count + 2)


# damage, arguments (after the stamp), host options, the lines, the healthy entries left alone.
# The walk reports a damaged entry when it comes to it: after the subtrees of the entries before.
UNREADABLE_B = ["A/B", "A/B/.", "A/B/..", "A/B/C", "A/B/C/.", "A/B/C/..", "A/B/C/F.TXT"]
CASES = [
    ("cross", ["*.*"], ["--recursive"],
     HEALTHY_LINES + ["Fehler 154 bei Verzeichnis XDIR!"], []),
    ("cross", ["XDIR"], [], ["Fehler 154 bei Verzeichnis XDIR!"], HEALTHY),
    ("cross", ["/u", "XDIR", "FOX.TXT"], [], ["Fehler 154 bei Verzeichnis XDIR!", "Datei FOX.TXT okay."],
     [p for p in HEALTHY if p != "FOX.TXT"]),
    ("self", ["*.*"], ["--recursive"],
     HEALTHY_LINES + ["Fehler 154 bei Verzeichnis A\\SELF!"], []),
    ("ancestor", ["*.*"], ["--recursive"],
     HEALTHY_LINES + ["Fehler 154 bei Verzeichnis A\\B\\UP!"], []),
    ("root", ["*.*"], ["--recursive"],
     HEALTHY_LINES + ["Fehler 154 bei Verzeichnis A\\B\\TOP!"], []),
    ("twin", ["*.*"], ["--recursive"],
     HEALTHY_LINES + ["Fehler 154 bei Verzeichnis A\\T2!"], []),
    ("circle", ["*.TXT"], ["--recursive"],
     ["Datei FOX.TXT okay.", "Datei Z.TXT okay.", "Datei A\\G.TXT okay.", "Fehler 154 bei Verzeichnis A\\B!"],
     [p for p in HEALTHY if p not in ("FOX.TXT", "Z.TXT", "A/G.TXT")]),
    ("outside", ["*.*"], ["--recursive"],
     HEALTHY_LINES[:3] + ["Datei A\\G.TXT okay.", "Fehler 154 bei Verzeichnis A\\B!"], UNREADABLE_B),
]
DAMAGE = {"cross": cross, "self": self_reference, "ancestor": ancestor, "root": root, "twin": twin,
          "circle": circle, "outside": outside}


class DamagedTrees(unittest.TestCase):
    def test_damage_table(self):
        with fatimage.TempDir() as tmp:
            for fat in (12, 16, 32):
                clean = fatimage.make_volume(tmp / ("clean%d.img" % fat), fat)
                build(clean)
                for n, (damage, args, host, lines, left) in enumerate(CASES):
                    with self.subTest(fat=fat, damage=damage, args=args):
                        path = tmp / ("case%d.img" % n)
                        path.write_bytes(clean.path.read_bytes())
                        vol = fatimage.Volume(path)
                        DAMAGE[damage](vol)
                        fox = vol.read(vol.cluster_offset(vol.entry("FOX.TXT").cluster), len(FOX))
                        before = vol.snapshot()
                        run = fatimage.run_kronset(["--image", vol.spec] + host, STAMP_ARGS + args, timeout=20)
                        self.assertEqual((run.code, run.lines), (1, lines))
                        self.assertIn("damaged file system", run.stderr)
                        stamped = [p for p in HEALTHY if p not in left]
                        self.assertEqual(fatimage.stamp_problems(vol, before, stamped, STAMP), [])
                        self.assertEqual(vol.read(vol.cluster_offset(vol.entry("FOX.TXT").cluster),
                                                  len(FOX)), fox)
                        os.unlink(path)
                with self.subTest(fat=fat, damage="none"):
                    before = clean.snapshot()
                    run = fatimage.run_kronset(["--image", clean.spec, "--recursive"], STAMP_ARGS + ["*.*"])
                    self.assertEqual((run.code, run.lines, run.stderr), (0, HEALTHY_LINES, ""))
                    self.assertEqual(fatimage.stamp_problems(clean, before, HEALTHY, STAMP), [])
                    clean.fsck()


if __name__ == "__main__":
    unittest.main()
