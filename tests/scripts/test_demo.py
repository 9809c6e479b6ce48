"""scripts/demo.sh on a copy of the sources: it asks apt only for what the demo needs (a stub
apt-get records the request, a stub dpkg-query reports every package missing), builds without the
tests, stamps its example and passes fsck; scripts/install-deps.sh without "demo" asks for the rest."""

import os
import pathlib
import shutil
import subprocess
import tempfile
import time
import unittest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
DEMO_PACKAGES = {"g++", "cmake", "make", "mtools", "dosfstools"}

STUB = """#!/bin/sh
echo "$(basename "$0") $*" >>"{log}"
[ "$(basename "$0")" = dpkg-query ] && exit 1
exit 0
"""


class Demo(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="kronset-demo-")
        self.tmp = pathlib.Path(self._tmp.name)
        self.log = self.tmp / "calls"
        stubs = self.tmp / "stubs"
        stubs.mkdir()
        for name in ["apt-get", "dpkg-query", "sudo"]:
            (stubs / name).write_text(STUB.format(log=self.log))
            (stubs / name).chmod(0o755)
        self.env = dict(os.environ, PATH="%s:%s" % (stubs, os.environ["PATH"]))

    def tearDown(self):
        self._tmp.cleanup()

    def installed(self):
        calls = [line.split() for line in self.log.read_text().splitlines()]
        return {p for c in calls if c[0] == "apt-get" and "install" in c for p in c[c.index("install") + 1:]
                if not p.startswith("-")}

    def test_demo_asks_for_the_demo_packages_alone_and_runs(self):
        tree = self.tmp / "kronset"
        files = subprocess.run(["git", "ls-files", "-co", "--exclude-standard"], cwd=SOURCE,
                               capture_output=True, check=True).stdout.decode().split("\n")
        for name in filter(None, files):
            if (SOURCE / name).is_file() and not name.startswith("build"):
                (tree / name).parent.mkdir(parents=True, exist_ok=True)
                shutil.copy2(SOURCE / name, tree / name)
        started = time.monotonic()
        demo = subprocess.run(["bash", "scripts/demo.sh"], cwd=tree, env=self.env, capture_output=True,
                              timeout=600)
        print("demo.sh took %.0f s" % (time.monotonic() - started))
        self.assertEqual(demo.returncode, 0, demo.stderr.decode(errors="replace"))
        self.assertEqual(self.installed(), DEMO_PACKAGES)
        self.assertIn(b"Verzeichnis SUB okay.", demo.stdout)
        self.assertRegex(demo.stdout, rb"example.img: \d+ files")    # fsck.fat -n passed
        self.assertFalse((tree / "build" / "tests").exists(), "the demo built the tests")

    def test_full_set_for_the_tests(self):
        subprocess.run(["bash", str(SOURCE / "scripts" / "install-deps.sh")], env=self.env, check=True,
                       capture_output=True)
        packages = self.installed()
        self.assertGreater(packages, DEMO_PACKAGES)
        self.assertTrue({"libgtest-dev", "qemu-system-x86", "dosbox", "clang", "mandoc", "dpkg-dev"} <= packages)


if __name__ == "__main__":
    unittest.main()
