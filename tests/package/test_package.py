"""The .deb that cpack builds: it holds the release set (stripped binary, compressed man page,
KRONSET.COM, README, copyright, changelog, bash and zsh completion), names the libraries it needs,
passes lintian without an error or a warning, installs into a scratch root with dpkg, and the
installed binary stamps a file on an image. `cmake --install` installs the same set."""

import datetime
import email.utils
import os
import pathlib
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "e2e"))
import fatimage  # noqa: E402

CMAKE = os.environ.get("CMAKE", "cmake")
CPACK = os.environ.get("CPACK", "cpack")
BUILD = pathlib.Path(os.environ.get("KRONSET_BUILD", "build"))
SOURCE = pathlib.Path(__file__).resolve().parents[2]

RELEASE_SET = {
    "bin/kronset",
    "share/man/man1/kronset.1.gz",
    "share/kronset/KRONSET.COM",
    "share/doc/kronset/README.md",
    "share/doc/kronset/copyright",
    "share/doc/kronset/changelog.Debian.gz",
    "share/bash-completion/completions/kronset",
    "share/locale/de/LC_MESSAGES/kronset.mo",
    "share/locale/en/LC_MESSAGES/kronset.mo",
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
        env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
        subprocess.run([CPACK, "--config", str(BUILD / "CPackConfig.cmake"), "-G", "DEB",
                        "-B", str(cls.tmp / "out")], check=True, stdout=subprocess.DEVNULL, env=env)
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
        version = subprocess.run([str(BUILD / "kronset"), "--version"], capture_output=True).stdout.decode()
        upstream, revision = self.field("Version").rsplit("-", 1)
        self.assertEqual(version.splitlines()[0], "kronset %s" % upstream)
        self.assertRegex(revision, r"^\d+$")
        self.assertEqual(self.field("Package"), "kronset")
        self.assertIn("libc6", self.field("Depends"))
        self.assertIn("bash-completion", self.field("Suggests"))
        self.assertEqual(self.field("Maintainer"), "kronset developers <kronset@kronset.org>")

    def test_version_names_the_commit_and_the_licence(self):
        head = subprocess.run(["git", "-C", str(SOURCE), "rev-parse", "HEAD"], capture_output=True, text=True)
        version = subprocess.run([str(BUILD / "kronset"), "--version"], capture_output=True, text=True).stdout
        if head.returncode == 0:
            self.assertIn("built from commit " + head.stdout.strip(), version)
        self.assertIn("License: MIT", version)
        # A tree without git history (a tarball) builds too: no commit, the changelog's date.
        with tempfile.TemporaryDirectory() as tmp:
            tree = pathlib.Path(tmp)
            subprocess.run(["cp", str(SOURCE / "cmake/debian/changelog"), str(tree)], check=True)
            subprocess.run([CMAKE, "-DSOURCE_DIR=" + tmp, "-DCHANGELOG=%s/changelog" % tmp,
                            "-DHEADER=%s/info.h" % tmp, "-DEPOCH=%s/epoch" % tmp,
                            "-P", str(SOURCE / "cmake/build_info.cmake")], check=True)
            self.assertEqual((tree / "info.h").read_text(), '#define KRONSET_COMMIT ""\n')
            trailer = [line for line in (tree / "changelog").read_text().splitlines() if line.startswith(" -- ")][0]
            when = email.utils.parsedate_to_datetime(trailer.split(">  ")[1])
            self.assertEqual((tree / "epoch").read_text(), "%d\n" % when.timestamp())

    def test_reproducible_without_source_date_epoch(self):
        # Two cpack runs apart in time give the same bytes: the times are the last commit's.
        env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
        time.sleep(2)
        subprocess.run([CPACK, "--config", str(BUILD / "CPackConfig.cmake"), "-G", "DEB",
                        "-B", str(self.tmp / "again")], check=True, stdout=subprocess.DEVNULL, env=env)
        again = list((self.tmp / "again").glob("*.deb"))[0]
        self.assertEqual(again.read_bytes(), self.deb.read_bytes())
        listing = subprocess.run("dpkg-deb --fsys-tarfile '%s' | tar -tv --full-time" % again, shell=True,
                                 capture_output=True, text=True, check=True, env=dict(env, TZ="UTC")).stdout
        epoch = int((BUILD / "source_date_epoch").read_text())
        stamp = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).strftime("%Y-%m-%d %H:%M:%S")
        self.assertIn(stamp + " ./usr/bin/kronset", listing)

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
