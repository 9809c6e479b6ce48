"""Every kronset command line of the README's usage examples, run as printed (through bash, with
kronset on PATH) in a folder and beside images that hold what the examples name; each must end
with exit status 0. The one example on a block device (sudo, /dev/sdb1) is left out: it needs a
real device."""
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "e2e"))
import fatimage  # noqa: E402

KRONSET = os.path.abspath(os.environ.get("KRONSET", "build/kronset"))
README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def examples():
    """The indented command lines between "Using it on Linux" and "What works where", without
    their comments."""
    text = README.read_text()
    part = text[text.index("## Using it on Linux"):text.index("What works where:")]
    lines = [line[4:] for line in part.split("\n") if line.startswith("    ")]
    commands = [re.sub(r"\s{2,}#.*$", "", line).strip() for line in lines]
    return [c for c in commands if re.match(r"(\w+=\S+ )*(sudo )?kronset |ls ", c) and "[HOST" not in c]


class ReadmeExamples(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._dir = tempfile.TemporaryDirectory(prefix="kronset-readme-")
        folder = pathlib.Path(cls._dir.name)
        cls.folder = folder
        for name in ["README.TXT", "A.TXT", "B.TXT", "NOTES.MD"]:
            (folder / name).write_bytes(b"x")
        (folder / "SUB").mkdir()                       # a subfolder, as most folders have
        (folder / "SUB" / "INNER.TXT").write_bytes(b"x")
        (folder / "share" / "DOCS").mkdir(parents=True)
        (folder / "share" / "DOCS" / "LETTER.DOC").write_bytes(b"x")
        (folder / "bin").mkdir()
        (folder / "bin" / "kronset").symlink_to(KRONSET)
        disk = fatimage.make_volume(folder / "disk.img", 16)
        disk.mkdir("SUB")
        for name in ["A.TXT", "B.TXT", "SUB/FILE.TXT"]:
            disk.put(name, b"x")
        hd = fatimage.make_disk(folder / "hd.img", [{"size_kb": 16384, "fat": 16}])[0]
        hd.mkdir("EFI", "EFI/BOOT")
        floppy = fatimage.make_floppy(folder / "floppy.img")
        floppy.mkdir("DOCS", "DOCS/OLD")
        card = fatimage.make_volume(folder / "card.img", 16)   # long names, as a camera's card holds
        card.mkdir("DCIM", "DCIM/Camera")
        for name in ["My Long Document.txt", "DCIM/Camera/IMG_20240101_120000.jpg"]:
            card.put(name, b"x")
        x = fatimage.make_volume(folder / "x.img", 12)
        x.mkdir("SUB")
        x.put("SUB/X.TXT", b"x")

    @classmethod
    def tearDownClass(cls):
        cls._dir.cleanup()

    def test_each_example_runs_as_printed(self):
        commands = examples()
        self.assertGreaterEqual(len(commands), 10, commands)
        env = {"PATH": "%s:%s" % (self.folder / "bin", os.environ.get("PATH", "/usr/bin:/bin")),
               "HOME": str(self.folder), "LC_ALL": "C.UTF-8"}
        for command in commands:
            if command.startswith("sudo "):
                continue
            with self.subTest(command=command):
                p = subprocess.run(["bash", "-c", command], cwd=self.folder, env=env, capture_output=True,
                                   timeout=60)
                self.assertEqual(p.returncode, 0, (p.stdout + p.stderr).decode())
                # The reproducible example's comment holds: the epoch is the modification time.
                if command.startswith("TZ=UTC SOURCE_DATE_EPOCH=946684800 kronset '*.TXT'"):
                    self.assertEqual((self.folder / "A.TXT").stat().st_mtime, 946684800)


if __name__ == "__main__":
    unittest.main()
