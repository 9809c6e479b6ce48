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
DEMO_PACKAGES = {"g++", "cmake", "make", "gettext", "mtools", "dosfstools"}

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

    def test_waits_while_another_apt_holds_the_lock(self):
        # The first two requests meet apt's lock message; the script asks again and installs.
        busy = self.tmp / "busy"
        (self.tmp / "stubs" / "apt-get").write_text(
            "#!/bin/sh\n"
            'n=$(cat "{busy}" 2>/dev/null || echo 0)\n'
            'if [ "$n" -lt 2 ]; then echo $((n + 1)) >"{busy}"\n'
            '  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2\n'
            "  exit 100\nfi\n".format(busy=busy) + STUB.format(log=self.log).split("\n", 1)[1])
        run = subprocess.run(["bash", str(SOURCE / "scripts" / "install-deps.sh")], capture_output=True,
                             env=dict(self.env, KRONSET_APT_RETRY="0.1"))
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn(b"waiting for another package manager to finish (held by process 4242 (apt-get))",
                      run.stderr)
        self.assertIn("lintian", self.installed())

    def test_another_apt_error_still_fails(self):
        (self.tmp / "stubs" / "apt-get").write_text("#!/bin/sh\necho 'E: Unable to locate package x' >&2\nexit 100\n")
        run = subprocess.run(["bash", str(SOURCE / "scripts" / "install-deps.sh")], capture_output=True,
                             env=self.env, timeout=60)
        self.assertNotEqual(run.returncode, 0)
        self.assertIn(b"Unable to locate package", run.stderr)


if __name__ == "__main__":
    unittest.main()
