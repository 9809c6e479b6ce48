"""What the Linux program says and where: the user's language (English in the C locale and without
one, German where asked for), errors in words on standard error and the rest on standard output
(--quiet: errors only), --cp437 as the DOS program says it, and argument lists of any length
(xargs)."""
import datetime
import os
import subprocess
import tempfile
import unittest

import fatimage

KRONSET = os.path.abspath(os.environ.get("KRONSET", "build/kronset"))
ARGS = ["/g1.1.2000", "/v12.00.00", "/i", "A.TXT", "NO.TXT"]
GERMAN = ("Datum=1.1.2000, Uhrzeit=12:00:00\nDatei A.TXT okay.\n",
          "kronset: 'NO.TXT': Datei oder Verzeichnis nicht gefunden (DOS-Fehler 2)\n")
ENGLISH = ("Date: 2000-1-1, time: 12:00:00\nFile A.TXT okay.\n",
           "kronset: 'NO.TXT': no such file or directory (DOS error 2)\n")
DE = {"LANGUAGE": "de"}


def run(args, cwd, env=None, **kw):
    environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    environment.update(env or {})
    if "stdout" not in kw:
        kw.update(stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return subprocess.run([KRONSET, *args], cwd=cwd, env=environment, timeout=120, **kw)


def year_of(path):
    return datetime.datetime.fromtimestamp(os.stat(path).st_mtime).year


class Language(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory(prefix="kronset-language-")
        self.dir = self._dir.name
        open(os.path.join(self.dir, "A.TXT"), "w").close()

    def tearDown(self):
        self._dir.cleanup()

    def test_locales(self):
        # Installed locales or not: the catalogue is chosen by the variables, as gettext chooses,
        # but English is what the C locale and no locale speak, and LANGUAGE counts in C too.
        cases = [
            ({}, ENGLISH),
            ({"LANG": "C"}, ENGLISH),
            ({"LC_ALL": "POSIX"}, ENGLISH),
            ({"LC_ALL": "C.UTF-8"}, ENGLISH),
            ({"LANGUAGE": "de"}, GERMAN),
            ({"LANGUAGE": "de", "LC_ALL": "C.UTF-8"}, GERMAN),
            ({"LANG": "de_DE.UTF-8"}, GERMAN),
            ({"LANGUAGE": "fr", "LANG": "de_DE.UTF-8"}, ENGLISH),    # no French: English, not the msgids
            ({"LANG": "en_US.UTF-8"}, ENGLISH),
            ({"LC_MESSAGES": "en_GB", "LANG": "de_DE.UTF-8"}, ENGLISH),
            ({"LC_ALL": "de_DE.UTF-8", "LC_MESSAGES": "en_US.UTF-8"}, GERMAN),
            ({"LANGUAGE": "fr:en", "LANG": "de_DE.UTF-8"}, ENGLISH),  # no French: the next one
            ({"LANGUAGE": "de:en", "LANG": "en_US.UTF-8"}, GERMAN),
            ({"LANGUAGE": "en", "LANG": "C.UTF-8"}, ENGLISH),
        ]
        for env, (out, err) in cases:
            with self.subTest(env=env):
                p = run(ARGS, self.dir, env)
                self.assertEqual((p.returncode, p.stdout.decode(), p.stderr.decode()), (1, out, err))

    def test_parameter_errors_name_their_argument(self):
        for args, env, err in [
            (["/x"], DE, "Parameterfehler: /x\n"),
            (["/g", "1..1"], DE, "Parameterfehler: /g 1..1\n"),
            (["/x", "A.TXT"], DE, "Parameterfehler: /x\n"),       # /x takes no value of its own
            (["/g1..1"], {}, "Parameter error: /g1..1\n"),
            (["/t3112"], {"LANG": "en_US.UTF-8"}, "Invalid date or time (day and month swapped?)\n"),
        ]:
            with self.subTest(args=args):
                p = run(args, self.dir, env)
                self.assertEqual((p.returncode, p.stdout, p.stderr.decode()), (255, b"", err))

    def test_streams_quiet_and_the_dos_stream(self):
        # Errors on standard error, "okay" on standard output; --quiet keeps the errors (and /i,
        # which was asked for); --cp437 is the DOS program's one stream in German, whatever LANG.
        p = run(["-q"] + ARGS, self.dir, DE)
        self.assertEqual((p.returncode, p.stdout.decode(), p.stderr.decode()),
                         (1, "Datum=1.1.2000, Uhrzeit=12:00:00\n", GERMAN[1]))
        self.assertEqual(year_of(os.path.join(self.dir, "A.TXT")), 2000)
        p = run(["--cp437"] + ARGS + ["/f", "NOSRC.TXT"], self.dir, {"LANG": "en_US.UTF-8"})
        self.assertEqual((p.returncode, p.stderr), (255, b""))
        self.assertEqual(p.stdout, b"Datum=1.1.2000, Uhrzeit=12:00:00\r\nDatei A.TXT okay.\r\n"
                                   b"Fehler 2: Konnte Datei NO.TXT nicht finden!?\r\n"
                                   b"Fehler 2: Konnte Datei NOSRC.TXT nicht finden!?\r\n")
        # Both streams into one file keep the order of the lines.
        with open(os.path.join(self.dir, "log"), "w+b") as log:
            p = run(ARGS + ["A.TXT"], self.dir, DE, stdout=log, stderr=subprocess.STDOUT)
            log.seek(0)
            self.assertEqual(log.read().decode(), GERMAN[0] + GERMAN[1] + "Datei A.TXT okay.\n")

    def test_help_pages_in_english(self):
        p = run(["/h"], self.dir, {"LANG": "en_US.UTF-8"})
        lines = p.stdout.decode().split("\n")
        self.assertEqual(p.returncode, 0)
        for heading in ["│ How it works:", "│ Examples:", "│ Useful side uses:", "│ The DOS and the UNIX mode:",
                        "│ Limits of the program:"]:
            underline = lines[lines.index(heading) + 1]
            self.assertEqual(underline, "└" + "─" * (len(heading) - 1))
        self.assertTrue(all(len(line.expandtabs(1)) <= 77 for line in lines), p.stdout)
        usage = run(["/?"], self.dir, {"LANG": "en_US.UTF-8"}).stdout.decode()
        self.assertTrue(usage.startswith("Kronset (velmora): set / update file dates\nUsage: kronset"), usage)
        self.assertNotIn("NETZLAUFWERK", usage.upper())



class ErrorsInWords(unittest.TestCase):
    """Real faults on an image: each error line says its reason in German (asked for) and in English
    (the C locale), names its target quoted and keeps the DOS number; --cp437 keeps the DOS bytes."""

    FAULTS = [  # target, (DOS error, German words, English words)
        ("NOPE.TXT", 2, "Datei oder Verzeichnis nicht gefunden", "no such file or directory"),
        ("NOPE\\A.TXT", 3, "Pfad nicht gefunden", "no such path"),
        ("*.XYZ", 18, "kein passender Eintrag", "no matching entry"),
        ("FRAG\\C19", 154, "Datenfehler (beschädigter Datenträger oder Verzeichnis)",
         "data error (a damaged disk or directory)"),      # a directory whose chain leaves the volume
    ]

    def test_not_found_lines(self):
        with tempfile.TemporaryDirectory(prefix="kronset-words-") as tmp:
            vol = fatimage.make_volume(os.path.join(tmp, "x.img"), 12, cluster_sectors=1)
            vol.mkdir("FRAG", *["FRAG/C%02d" % k for k in range(20)])
            chain = vol.chain(vol.dir_cluster("FRAG"))
            vol.set_fat_entry(chain[1], vol.layout.cluster_count + 2)
            targets = [fault[0] for fault in self.FAULTS]
            for env, line in (
                    (DE, "kronset: '%s': %s (DOS-Fehler %d)"),
                    ({}, "kronset: '%s': %s (DOS error %d)")):
                with self.subTest(env=env):
                    p = run(["--image", vol.spec, "/g1.1.2000"] + targets, tmp, env)
                    words = [(f[0], f[2] if env else f[3], f[1]) for f in self.FAULTS]
                    lines = [l for l in p.stderr.decode().splitlines() if "damaged file system" not in l]
                    self.assertEqual((p.returncode, lines), (1, [line % w for w in words]))
            p = run(["--cp437", "--image", vol.spec, "/g1.1.2000"] + targets, tmp, {"LANG": "en_US.UTF-8"})
            self.assertEqual(p.stdout, b"".join(b"Fehler %d: Konnte Datei %s nicht finden!?\r\n" % (f[1], f[0].encode())
                                                for f in self.FAULTS))

    def test_write_protected_image(self):
        with tempfile.TemporaryDirectory(prefix="kronset-words-") as tmp:
            vol = fatimage.make_volume(os.path.join(tmp, "ro.img"), 16)
            vol.mkdir("SUB")
            vol.put("A.TXT", b"a")
            user = fatimage.write_protect(vol)
            for env, expected in (
                    (DE, "kronset: Zeitstempel von 'A.TXT' nicht gesetzt: schreibgeschützt (DOS-Fehler 19)\n"
                         "kronset: Zeitstempel von Verzeichnis 'SUB' nicht gesetzt: schreibgeschützt (DOS-Fehler 19)\n"),
                    ({}, "kronset: cannot stamp 'A.TXT': write-protected (DOS error 19)\n"
                         "kronset: cannot stamp directory 'SUB': write-protected (DOS error 19)\n")):
                with self.subTest(env=env):
                    run_ = fatimage.run_kronset(["--image", vol.spec, "--wait", "0"], ["A.TXT", "SUB"], user=user,
                                                env=dict(env, LC_ALL="C.UTF-8"), binary=None)
                    # run_kronset asks for --cp437: the DOS program's lines, German whatever the locale.
                    self.assertEqual(run_.lines, ["Fehler 19 bei Datei A.TXT!", "Fehler 19 bei Verzeichnis SUB!"])
                    args = [KRONSET, "--image", vol.spec, "--wait", "0", "A.TXT", "SUB"]
                    if user is not None:
                        args = ["setpriv", "--reuid=%d" % user, "--regid=%d" % user, "--clear-groups"] + args
                    p = subprocess.run(args, capture_output=True, timeout=60,
                                       env=dict({"PATH": os.environ.get("PATH", "/usr/bin:/bin")}, **env))
                    errors = "".join(l + "\n" for l in p.stderr.decode().splitlines() if "(DOS" in l)
                    self.assertEqual((p.returncode, p.stdout, errors), (1, b"", expected))


class ControlCharactersInNames(unittest.TestCase):
    def test_a_name_with_lf_or_tab_stays_one_line(self):
        with tempfile.TemporaryDirectory(prefix="kronset-controls-") as tmp:
            for name in ("x\ny.txt", "a\tb.txt", "c\rd.txt", "plain.txt"):
                open(os.path.join(tmp, name), "w").close()
            p = run(["/g1.1.2000", "*.txt"], tmp)
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertEqual(sorted(p.stdout.decode().split("\n")), sorted([
                "", "File 'x'$'\\n''y.txt' okay.", "File 'a'$'\\t''b.txt' okay.", "File 'c'$'\\r''d.txt' okay.",
                "File plain.txt okay."]))
            self.assertEqual({year_of(os.path.join(tmp, n)) for n in os.listdir(tmp)}, {2000})
            # Typed targets that name nothing: their error lines, one line each.
            p = run(["no\nsuch.txt", "t\tab"], tmp)
            self.assertEqual((p.returncode, p.stderr.decode()), (1,
                             "kronset: 'no'$'\\n''such.txt': no such file or directory (DOS error 2)\n"
                             "kronset: 't'$'\\t''ab': no such file or directory (DOS error 2)\n"))

    def test_a_damaged_short_name_with_lf_or_tab_stays_one_line(self):
        with tempfile.TemporaryDirectory(prefix="kronset-controls-") as tmp:
            vol = fatimage.make_volume(os.path.join(tmp, "x.img"), 12)
            for name, byte in (("AB.TXT", b"\n"), ("CD.TXT", b"\t")):
                vol.put(name, b"x")
                vol.write(vol.entry(name).offset + 1, byte)
            for host in ([], ["--short-names"]):
                p = run(["--image", vol.spec] + host + ["/g1.1.2000", "*.*"], tmp)
                self.assertEqual((p.returncode, p.stdout.decode(), p.stderr), (0, "File 'A'$'\\n''.TXT' okay.\n"
                                                                              "File 'C'$'\\t''.TXT' okay.\n", b""))


class ArgumentLists(unittest.TestCase):
    """20,000 names in 20 directories of an image (a host folder with thousands of entries is slow
    to search): more than xargs hands one call, and more than one part of the command tail."""

    @classmethod
    def setUpClass(cls):
        cls._dir = tempfile.TemporaryDirectory(prefix="kronset-arguments-")
        cls.vol = fatimage.make_volume(os.path.join(cls._dir.name, "x.img"), 32, size_kb=65536)
        dirs = ["D%02d" % k for k in range(20)]
        cls.vol.mkdir(*dirs)
        cls.names = []
        for d in dirs:
            files = ["F%04d.TXT" % k for k in range(1000)]
            cls.vol.put_many(d, files)
            cls.names += [d + "\\" + f for f in files]

    @classmethod
    def tearDownClass(cls):
        cls._dir.cleanup()

    def years(self, names):
        years = set()
        for d in sorted({n.split("\\")[0] for n in names}):
            wanted = {n.split("\\")[1] for n in names if n.startswith(d + "\\")}
            years |= {fatimage.unpack(e.stamp)[0] for e in self.vol.entries(d) if e.short_name in wanted}
        return years

    def test_xargs_20000_names(self):
        listing = "".join(name + "\n" for name in self.names).encode()
        p = subprocess.run(["xargs", "-d", "\n", KRONSET, "--image", self.vol.spec, "-q", "/g1.1.2001"],
                           input=listing, capture_output=True, timeout=300)
        self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"", b""))
        self.assertEqual(self.years(self.names), {2001})

    def test_one_command_line_in_parts_keeps_left_to_right(self):
        # One call with every name: the program gets it in parts of at most 2,047 bytes, each
        # ended after a whole argument. "/g" ends the first part; its value begins the second.
        args = ["/g1.1.2003"]
        used = len(args[0])
        k = 0
        while used + 1 + len(self.names[k]) + len(" /g") <= 2047:
            used += 1 + len(self.names[k])
            k += 1
        args += self.names[:k] + ["/g", "2.2.2004"] + self.names[k:]
        p = subprocess.run([KRONSET, "--image", self.vol.spec, "-q", *args], capture_output=True, timeout=300)
        self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"", b""))
        self.assertEqual(self.years(self.names[:k]), {2003})
        self.assertEqual(self.years(self.names[k:]), {2004})


if __name__ == "__main__":
    unittest.main()
