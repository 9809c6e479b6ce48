"""KRONSET.COM in the user's language on a real DOS kernel (QEMU), every row in one boot: LANG
and NLSPATH set by the batch file, the catalogue the build made from po/en.po (NLS/KRONSET.EN).

  German, byte for byte as the program's own texts (the Linux program's --cp437 gives them),
  without LANG, with LANG=DE (a KRONSET.DE beside it is not read), and wherever the catalogue
  found first is cut short or no catalogue at all;
  English with LANG=en: the lines (okay, error, not found, /i, a parameter error) and both help
  pages, from the second folder that NLSPATH names;
  one line whose translation names an argument the German text lacks: that line in German;
  English from the FreeDOS package's tree (cmake/dos_package.py) unpacked as PKG: PKG/BIN's
  KRONSET.COM with PKG/NLS beside its folder, without NLSPATH."""
import os
import re
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import realdos  # noqa: E402

KRONSET_COM = os.environ.get("KRONSET_COM", "build/KRONSET.COM")
KRONSET = os.environ.get("KRONSET", "build/kronset")
NLS = os.environ.get("KRONSET_NLS", "build/NLS")

setUpModule, tearDownModule = realdos.setUpModule, realdos.tearDownModule

LONG = "\\".join(c * 8 for c in "ABCDEFGH") + "\\I"   # C:\...\I: 76 characters, its listing 80
# Two command lines, the second's output added to the first's (one would pass DOS's 127 characters).
WORK = ["/g1.2.2003 /v4.05.06 /i FILE.TXT DIR NOPE.TXT", "/g1.2.2003 C:\\" + LONG]
GERMAN_WORK = ["Datum=1.2.2003, Uhrzeit=04:05:06", "Datei FILE.TXT okay.", "Verzeichnis DIR okay.",
               "Fehler {0}: Konnte Datei NOPE.TXT nicht finden!?", "Fehler 3 bei Verzeichnis I!"]
ENGLISH_WORK = ["Date: 2003-2-1, time: 04:05:06", "File FILE.TXT okay.", "Directory DIR okay.",
                "Error {0}: cannot find file NOPE.TXT", "Error 3 on directory I"]

# (environment lines before the row, arguments)
ROWS = [
    ([], WORK),
    ([], "/?"),
    (["SET LANG=en", "SET NLSPATH=C:\\NOWHERE;C:\\LANGS"], WORK),
    ([], "/?"),
    ([], "/h"),
    ([], "/x"),
    (["SET NLSPATH=C:\\CUT;C:\\LANGS"], WORK),
    (["SET NLSPATH=C:\\ODD;C:\\LANGS"], WORK),
    (["SET NLSPATH="], WORK),
    (["SET NLSPATH=C:\\WIDE"], "/g1.2.2003 FILE.TXT DIR"),
    (["SET LANG=DE", "SET NLSPATH=C:\\LANGS"], WORK),
    (["SET LANG=en", "SET NLSPATH="], "/g1.2.2003 FILE.TXT DIR"),
]
PACKAGE_ROW = len(ROWS) - 1


def program_text(*args):
    """What the DOS program prints for ARGS, in its own German: the Linux program's --cp437."""
    return subprocess.run([KRONSET, "--cp437", *args], capture_output=True, check=False).stdout


def page(catalogue, set_number):
    """The lines of SET_NUMBER in CATALOGUE, as KRONSET.COM writes them."""
    lines = [l.split(b":", 1)[1] for l in catalogue.split(b"\r\n") if l.startswith(b"%d." % set_number)]
    return b"\r\n".join(lines) + b"\r\n"


class Language(unittest.TestCase):
    def test_rows(self):
        dos = realdos.DOS
        with open(os.path.join(NLS, "KRONSET.EN"), "rb") as f:
            english = f.read()
        scratch = dos.image("fat16s", "scratch.img")
        scratch.mkdir("DIR", "LANGS", "CUT", "ODD", "WIDE")
        path = ""
        for part in LONG.split("\\"):
            path = path + "/" + part if path else part
            scratch.mkdir(path)
        scratch.put("FILE.TXT", b"payload\r\n")
        scratch.put("LANGS/KRONSET.EN", english)
        scratch.put("LANGS/KRONSET.DE", english)
        scratch.put("CUT/KRONSET.EN", english[:len(english) // 2])
        scratch.put("ODD/KRONSET.EN", b"This is no catalogue.\r\nIt names no messages.\r\n")
        scratch.put("WIDE/KRONSET.EN", english.replace(b"1.0:File %1 okay.", b"1.0:File %1 %3 okay."))
        with tempfile.TemporaryDirectory() as tmp:
            package = os.path.join(tmp, "KRONSET.ZIP")
            subprocess.run([sys.executable, os.path.join(realdos.PROJECT, "cmake", "dos_package.py"),
                            realdos.PROJECT, os.path.dirname(os.path.abspath(KRONSET_COM)), "0", package],
                           check=True)
            tree = zipfile.ZipFile(package)
            for folder in ("PKG", "PKG/BIN", "PKG/NLS"):
                scratch.mkdir(folder)
            for name in tree.namelist():
                if name.startswith(("BIN/", "NLS/")):
                    scratch.put("PKG/" + name, tree.read(name))
        lines = [b"@echo off"]
        for n, (settings, args) in enumerate(ROWS):
            lines += [s.encode() for s in settings]
            program = "C:\\PKG\\BIN\\KRONSET" if n == PACKAGE_ROW else "KRONSET"
            for k, arguments in enumerate(args if isinstance(args, list) else [args]):
                lines.append(("%s %s %s O%d.TXT" % (program, arguments, ">>" if k else ">", n)).encode())
        dos.run_batch(lines, scratch, files=[KRONSET_COM])
        out = [scratch.get("O%d.TXT" % n) for n in range(len(ROWS))]

        # The search's error number for a name without a match is the kernel's own.
        not_found = re.search(rb"Fehler (\d+): Konnte", out[0]).group(1).decode()

        def text(lines):
            return "".join(l.format(not_found) + "\r\n" for l in lines).encode("cp437")

        self.assertEqual(out[0], text(GERMAN_WORK))
        self.assertEqual(out[1], program_text("/?"))
        self.assertEqual(out[2], text(ENGLISH_WORK))
        self.assertEqual(out[3], page(english, 2))
        self.assertEqual(out[4], page(english, 3))
        self.assertEqual(out[5], b"Parameter error\r\n")
        for n in (6, 7, 8, 10):
            self.assertEqual(out[n], text(GERMAN_WORK), n)
        self.assertEqual(out[9], text(["Datei FILE.TXT okay.", "Directory DIR okay."]))
        self.assertEqual(out[PACKAGE_ROW], text(["File FILE.TXT okay.", "Directory DIR okay."]))


if __name__ == "__main__":
    realdos.main()
