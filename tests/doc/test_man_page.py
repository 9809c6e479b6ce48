"""cmake --install puts the binary and the man page in place, the man page reads without a
warning from man or from mandoc's lint, names the binary's version, and names every host option
that the binary itself lists."""

import gzip
import os
import pathlib
import re
import subprocess
import tempfile
import unittest

CMAKE = os.environ.get("CMAKE", "cmake")
BUILD = os.environ.get("KRONSET_BUILD", "build")


class ManPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory(prefix="kronset-install-")
        cls.prefix = pathlib.Path(cls._tmp.name)
        subprocess.run([CMAKE, "--install", BUILD, "--prefix", str(cls.prefix)], check=True,
                       stdout=subprocess.DEVNULL)
        cls.page = cls.prefix / "share" / "man" / "man1" / "kronset.1.gz"
        cls.binary = cls.prefix / "bin" / "kronset"

    @classmethod
    def tearDownClass(cls):
        cls._tmp.cleanup()

    def test_installed_in_place(self):
        self.assertTrue(os.access(self.binary, os.X_OK))
        self.assertEqual(subprocess.run([self.binary, "/?"], capture_output=True).returncode, 0)
        self.assertTrue(self.page.is_file())

    def test_reads_without_warnings(self):
        shown = subprocess.run(["man", "--warnings", "-l", str(self.page)], capture_output=True,
                               env=dict(os.environ, MANWIDTH="80", LANG="C.UTF-8"))
        self.assertEqual(shown.returncode, 0)
        self.assertEqual(shown.stderr.decode(), "")
        text = re.sub(".\b", "", shown.stdout.decode())   # without bold and underline
        for heading in ["SYNOPSIS", "HOST OPTIONS", "OPTIONS", "IMAGES AND FOLDERS", "EXIT STATUS", "EXAMPLES"]:
            self.assertIn("\n" + heading + "\n", text)
        self.assertIn("Fehler bei Bestimmung der Parameter f\u00fcr Laufwerk C: !", text)

    def test_lint_clean(self):
        lint = subprocess.run(["mandoc", "-T", "lint", "-W", "style", str(self.page)], capture_output=True)
        self.assertEqual((lint.returncode, lint.stdout.decode() + lint.stderr.decode()), (0, ""))

    def test_names_the_version(self):
        version = subprocess.run([self.binary, "--version"], capture_output=True).stdout.decode().split()[1]
        self.assertRegex(gzip.decompress(self.page.read_bytes()).decode().splitlines()[0], r'^\.TH KRONSET 1 \S+ "kronset %s"' % version)
        self.assertIn("\n.SH EXIT STATUS\n", gzip.decompress(self.page.read_bytes()).decode())

    def test_names_every_host_option(self):
        done = subprocess.run([self.binary, "--help"], capture_output=True)
        self.assertEqual(done.returncode, 0)
        usage = done.stdout.decode()
        options = set(re.findall(r"--[a-z0-9]+", usage))
        self.assertGreaterEqual(options, {"--drive", "--image", "--cd", "--cp437", "--utf8"})
        source = gzip.decompress(self.page.read_bytes()).decode()
        for option in options | {"--help"}:
            self.assertIn(option.replace("-", "\\-"), source, option)


if __name__ == "__main__":
    unittest.main()
