"""The .deb that cpack builds: it holds the release set (stripped binary, compressed man page,
KRONSET.COM, README, copyright, changelog, bash and zsh completion), names the libraries it needs,
passes lintian without an error or a warning, installs into a scratch root with dpkg, and the
installed binary stamps a file on an image. `cmake --install` installs the same set."""

import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "e2e"))
import fatimage  # noqa: E402

CMAKE = os.environ.get("CMAKE", "cmake")
CPACK = os.environ.get("CPACK", "cpack")
BUILD = pathlib.Path(os.environ.get("KRONSET_BUILD", "build"))

RELEASE_SET = {
    "bin/kronset",
    "share/man/man1/kronset.1.gz",
    "share/kronset/KRONSET.COM",
    "share/doc/kronset/README.md",
    "share/doc/kronset/copyright",
    "share/doc/kronset/changelog.Debian.gz",
    "share/bash-completion/completions/kronset",
    "share/zsh/vendor-completions/_kronset",
    "share/lintian/overrides/kronset",
}


def files_below(root):
    return {str(p.relative_to(root)) for p in pathlib.Path(root).rglob("*") if not p.is_dir()}


def has_symbols(binary):
    sections = subprocess.run(["readelf", "-S", "-W", str(binary)], capture_output=True, check=True)
    return b".symtab" in sections.stdout or b".debug_info" in sections.stdout


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory(prefix="kronset-package-")
        cls.tmp = pathlib.Path(cls._tmp.name)
        subprocess.run([CPACK, "--config", str(BUILD / "CPackConfig.cmake"), "-G", "DEB",
                        "-B", str(cls.tmp / "out")], check=True, stdout=subprocess.DEVNULL)
        debs = list((cls.tmp / "out").glob("*.deb"))
        assert len(debs) == 1, debs
        cls.deb = debs[0]

    @classmethod
    def tearDownClass(cls):
        cls._tmp.cleanup()

    def field(self, name):
        return subprocess.run(["dpkg-deb", "--field", str(self.deb), name], capture_output=True,
                              check=True).stdout.decode().strip()

    def test_control(self):
        # The program's version with the Debian revision of the changelog's top entry.
        version = subprocess.run([str(BUILD / "kronset"), "--version"], capture_output=True).stdout
        upstream, revision = self.field("Version").rsplit("-", 1)
        self.assertEqual(version.decode(), "kronset %s\n" % upstream)
        self.assertRegex(revision, r"^\d+$")
        self.assertEqual(self.field("Package"), "kronset")
        self.assertIn("libc6", self.field("Depends"))
        self.assertIn("bash-completion", self.field("Suggests"))
        self.assertEqual(self.field("Maintainer"), "kronset developers <kronset@kronset.org>")

    def test_lintian_is_clean(self):
        # Nothing at error or warning level; the binary is hardened (relro, bindnow, fortify, PIE).
        lint = subprocess.run(["lintian", "--info", "--display-info", str(self.deb)], capture_output=True,
                              text=True)
        tags = [line for line in lint.stdout.splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual(tags, [], lint.stdout)
        hardening = [line for line in lint.stdout.splitlines() if "hardening" in line]
        self.assertEqual(hardening, [])
        self.assertIn(lint.returncode, (0, 1), lint.stderr)   # 1: tags at info level only

    def test_installs_into_a_scratch_root_and_runs(self):
        root = self.tmp / "root"
        subprocess.run(["dpkg-deb", "-x", str(self.deb), str(root)], check=True)
        self.assertEqual(files_below(root / "usr"), RELEASE_SET)
        binary = root / "usr" / "bin" / "kronset"
        self.assertFalse(has_symbols(binary), "the packaged binary is not stripped")
        self.assertEqual((root / "usr/share/kronset/KRONSET.COM").read_bytes(),
                         (BUILD / "KRONSET.COM").read_bytes())
        vol = fatimage.make_floppy(self.tmp / "disk.img")
        vol.mkdir("SUB")
        vol.put("A.TXT", b"a")
        run = fatimage.run_kronset(["--image", vol.spec], ["/g1.1.2000", "/v12.00.00", "A.TXT", "SUB"],
                                   binary=str(binary))
        self.assertEqual((run.code, run.lines), (0, ["Datei A.TXT okay.", "Verzeichnis SUB okay."]))
        vol.fsck()
        # The completion file loads in bash and offers the host options.
        offered = subprocess.run(
            ["bash", "-c", 'source "$0"; COMP_LINE="kronset --ve"; COMP_POINT=${#COMP_LINE}; '
             '_kronset; echo "${COMPREPLY[*]}"',
             str(root / "usr/share/bash-completion/completions/kronset")], capture_output=True)
        self.assertEqual(offered.stdout, b"--version\n")

    def test_cmake_install_puts_the_same_set(self):
        prefix = self.tmp / "prefix"
        subprocess.run([CMAKE, "--install", str(BUILD), "--prefix", str(prefix), "--strip"],
                       check=True, stdout=subprocess.DEVNULL)
        self.assertEqual(files_below(prefix), RELEASE_SET)
        self.assertFalse(has_symbols(prefix / "bin" / "kronset"))


if __name__ == "__main__":
    unittest.main()
