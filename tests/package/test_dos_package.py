"""The FreeDOS package (`cmake --build BUILD --target dos-package`, BUILD/KRONSET.ZIP): its
layout, its LSM as FreeDOS's package tools read it, DOS text files in code page 437 with CR LF,
the program and catalogues as built, the sources, and the same bytes from a second build.
(tests/dos/test_kernel_language.py runs KRONSET.COM from the unpacked tree on the kernels.)"""
import io
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest
import zipfile

CMAKE = os.environ.get("CMAKE", "cmake")
BUILD = pathlib.Path(os.environ.get("KRONSET_BUILD", "build"))
SOURCE = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = SOURCE / "cmake" / "dos_package.py"
VERSION = os.environ.get("KRONSET_VERSION", "1.0.0")

LAYOUT = ["APPINFO/KRONSET.LSM", "BIN/KRONSET.COM", "DOC/KRONSET/KRONSET.TXT", "DOC/KRONSET/LICENSE.TXT",
          "NLS/KRONSET.EN", "SOURCE/KRONSET/SOURCES.ZIP"]
LSM_FIELDS = ["Title", "Version", "Entered-date", "Description", "Keywords", "Author", "Maintained-by",
              "Primary-site", "Original-site", "Platforms", "Copying-policy"]


def package_again(out, **env):
    """The package written once more by the target's own script, into OUT."""
    subprocess.run([sys.executable, str(SCRIPT), str(SOURCE), str(BUILD), VERSION, str(out)],
                   check=True, env=dict(os.environ, **env))
    return pathlib.Path(out).read_bytes()


class DosPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run([CMAKE, "--build", str(BUILD), "--target", "dos-package"], check=True,
                       stdout=subprocess.DEVNULL)
        cls.data = (BUILD / "KRONSET.ZIP").read_bytes()
        cls.zip = zipfile.ZipFile(io.BytesIO(cls.data))

    def test_layout_and_members(self):
        names = self.zip.namelist()
        self.assertEqual([n for n in names if not n.startswith("NLS/")],
                         [n for n in LAYOUT if not n.startswith("NLS/")])
        catalogues = sorted(p.name for p in (BUILD / "NLS").iterdir())
        self.assertIn("KRONSET.EN", catalogues)
        self.assertEqual([n for n in names if n.startswith("NLS/")], ["NLS/" + c for c in catalogues])
        self.assertEqual(self.zip.read("BIN/KRONSET.COM"), (BUILD / "KRONSET.COM").read_bytes())
        for c in catalogues:
            self.assertEqual(self.zip.read("NLS/" + c), (BUILD / "NLS" / c).read_bytes())
        for info in self.zip.infolist():
            self.assertEqual(info.extra, b"", info.filename)
            self.assertEqual(info.date_time, self.zip.infolist()[0].date_time, info.filename)

    def test_lsm_as_the_package_tools_read_it(self):
        text = self.zip.read("APPINFO/KRONSET.LSM").decode("cp437")
        lines = text.split("\r\n")
        self.assertEqual((lines[0], lines[-2], lines[-1]), ("Begin3", "End", ""))
        fields = dict(l.split(":", 1) for l in lines[1:-2])
        self.assertEqual(list(fields), LSM_FIELDS)
        self.assertEqual(fields["Version"].strip(), VERSION)
        self.assertRegex(fields["Entered-date"].strip(), r"^\d{4}-\d\d-\d\d$")
        self.assertTrue(all(v.strip() for v in fields.values()), fields)

    def test_dos_texts(self):
        for name in ("APPINFO/KRONSET.LSM", "DOC/KRONSET/KRONSET.TXT", "DOC/KRONSET/LICENSE.TXT"):
            data = self.zip.read(name)
            self.assertTrue(data.endswith(b"\r\n"), name)
            self.assertNotIn(b"\n", data.replace(b"\r\n", b""), name)
            self.assertNotIn(b"\r", data.replace(b"\r\n", b""), name)
            data.decode("cp437")
        manual = self.zip.read("DOC/KRONSET/KRONSET.TXT").decode("cp437")
        self.assertIn("FDINST INSTALL KRONSET.ZIP", manual)
        self.assertTrue(all(len(l) < 80 for l in manual.split("\r\n")))

    def test_sources(self):
        sources = zipfile.ZipFile(io.BytesIO(self.zip.read("SOURCE/KRONSET/SOURCES.ZIP")))
        names = sources.namelist()
        self.assertEqual(names, sorted(names))
        for name in ("CMakeLists.txt", "LICENSE", "po/en.po", "platform/dos/catalogue.cpp",
                     "cmake/dos_catalogue.py"):
            self.assertIn(name, names)
        self.assertFalse([n for n in names if n.startswith(("build", ".git/"))])
        self.assertEqual(sources.read("platform/dos/catalogue.cpp"),
                         (SOURCE / "platform/dos/catalogue.cpp").read_bytes())

    def test_reproducible(self):
        with tempfile.TemporaryDirectory() as tmp:
            self.assertEqual(package_again(os.path.join(tmp, "A.ZIP")), self.data)
            dated = package_again(os.path.join(tmp, "B.ZIP"), SOURCE_DATE_EPOCH="946684800")
            self.assertEqual(package_again(os.path.join(tmp, "C.ZIP"), SOURCE_DATE_EPOCH="946684800"), dated)
            first = zipfile.ZipFile(io.BytesIO(dated)).infolist()[0]
            self.assertEqual(first.date_time, (2000, 1, 1, 0, 0, 0))


if __name__ == "__main__":
    unittest.main()
