"""One behaviour table for every build of kronset: the Linux binary and KRONSET.COM under DOSBox
and on the real kernels (MS-DOS 4.00, FreeDOS, Enhanced DR-DOS). Each row is a command line, the exact output (code page 437 text, one entry per
line, each line ended with CR LF by the runners) and the exit code.

Rows run with the current drive C: on a folder holding FOLDER_FILES (on Linux the working folder,
under DOSBox a mounted host folder) and drive D: on a FAT16 hard-disk image holding IMAGE_FILES.
`disk` says what a row touches: None (nothing), "folder" (C:) or "image" (D:); runners that have
no such drive leave the row out.

Expectations:
  lines       the whole output, line by line
  contains    only these lines, in this order, among the output (texts whose wording is free)
  pattern     each line a regular expression (output that depends on the clock)
  on          other lines on one platform: {"dosbox": [...], "freedos": [...]}. DOSBox 0.74's DOS
              fakes the parameter blocks and the set-time; the DOS kernels report 18 for a
              search without a match where the default expects 2
  codes       another exit code on one platform: {"linux": 1}. The Linux build ends a run in which
              a line reported a failure with 1, where DOS ends it with 0 (FAILED below)
Rows that need work still landing name it in `needs`; while that work is listed in PENDING such a
row is run, and its failure is reported as pending instead of failing the suite.
"""
from dataclasses import dataclass, field

# Work that has not landed on main yet, and which rows wait for it.
PENDING = {}

BANNER = "Kronset (velmora): Dateidatum setzen / aktualisieren"
USAGE = [
    BANNER,
    "Verwendung: kronset <optionen> <dateien>",
    "Optionen: /? /h (kurze und lange Hilfe)",
    "/fquelldatei (Lieferant für Datum und Uhrzeit)",
    "/tMMDD[hhmm[[CC]YY][.ss]] /vhh[.]mm[.ss] /gDD[.]MM[.][[CC]YY] /jYY[-]MM[-]DD",
    "  (verschiedene Formate der Zeitangabe, /d=/t, /g=deutsch, /j=japanisch;",
    "  MM-Monat, DD-Tag, hh-Stunde, mm-Minute, CC-Jahrhundert, YY-Jahr, ss-Sekunde)",
    "/i (zeigt Datum/Uhrzeit im Kommandozeilen-Parse-Vorgang an),",
    "/u (wie UNIX Verzeichnis-Datum setzen)",
    "Schalterzeichen: '/' oder '-', Trennzeichen: keins, '=', ':' oder Leerzeichen",
    "KEINE FUNKTION BEI VERZEICHNISSEN AUF NETZLAUFWERKEN (11/00)",
]
LONG_HELP_FIXED = [
    BANNER,
    "│ Arbeitsweise:", "└──────────────",
    "│ Beispiele:", "└───────────",
    "│ Interessante Nebenanwendungen:", "└───────────────────────────────",
    "│ Der DOS- und der UNIX-Modus:", "└─────────────────────────────",
    "│ Grenzen des Programms:", "└───────────────────────",
]
PARAMETER_ERROR = ["Parameterfehler"]
RANGE = ["Fehler in der Zeitangabe"]
RANGE_SWAPPED = ["Fehler in der Zeitangabe (Tag/Monat vertauscht?)"]
NO_GEOMETRY_C = ["Fehler bei Bestimmung der Parameter für Laufwerk C: !"]
NO_GEOMETRY_D = ["Fehler bei Bestimmung der Parameter für Laufwerk D: !"]

# A fixed working time for the parser rows: 15 March 2024, 14:30:44.
BASE = "/g15.3.2024 /v14.30.44"
# Exit codes of a run in which a line reported a failure: 0 on DOS, 1 on Linux.
FAILED = {"linux": 1}
# The DOS kernels the table runs on; all report 18 for a search without a match.
DOS_KERNELS = ("dosbox", "msdos4", "freedos", "edrdos")

# Files of the two drives: name -> stamp (year, month, day, hour, minute, second) or None for a
# directory. Names are upper-case 8.3, so that every platform reports them alike.
FOLDER_FILES = {
    "HELLO.TXT": (2001, 2, 3, 4, 5, 6),
    "README": (1999, 12, 31, 23, 59, 58),
    "SUB": None,
    "SUB\\INNER.TXT": (2010, 6, 7, 8, 9, 10),
}
IMAGE_FILES = {
    "DATA.BIN": (1995, 5, 6, 7, 8, 10),
    "ONLY.TXT": (2005, 1, 2, 3, 4, 6),
    "DIR": None,
    "DIR\\KID.TXT": (2012, 11, 12, 13, 14, 16),
}


@dataclass
class Row:
    name: str
    args: str
    code: int
    lines: list = None
    contains: list = None
    pattern: list = None
    on: dict = field(default_factory=dict)
    codes: dict = field(default_factory=dict)
    needs: set = field(default_factory=set)
    disk: str = None


def time_line(date, clock):
    return ["Datum=%s, Uhrzeit=%s" % (date, clock)]


ROWS = [
    # The short usage and the run driver's dispatch.
    Row("no arguments", "", 0, USAGE),
    Row("usage /?", "/?", 0, USAGE),
    Row("usage -? after an option", BASE + " -?", 0, USAGE),
    Row("/i then usage", BASE + " /i /?", 0, time_line("15.3.2024", "14:30:44") + USAGE),
    Row("letter outside the table", "/x", 255, PARAMETER_ERROR),
    Row("double switch character", "//", 255, PARAMETER_ERROR),
    Row("code page 437 letter", "/ä", 255, PARAMETER_ERROR),
    # DOS works left to right; Linux refuses the command line before anything is done.
    Row("error ends the run at once", BASE + " /i /x /i", 255,
        time_line("15.3.2024", "14:30:44") + PARAMETER_ERROR, on={"linux": PARAMETER_ERROR}),
    Row("clock capture", "/i", 0, pattern=[r"Datum=\d{1,2}\.\d{1,2}\.20\d\d, Uhrzeit=\d\d:\d\d:\d\d"]),
    Row("/u takes no value", BASE + " /u /ux /i", 0, time_line("15.3.2024", "14:30:44")),
    Row("separators and next argument", "/g=1.1.2000 /v:7.01.22 /i /g 2.2.2002 /v 8.02.04 /i", 0,
        time_line("1.1.2000", "07:01:22") + time_line("2.2.2002", "08:02:04")),
    Row("upper-case letters and -", "-G1.1.2000 -V7.01.22 -I", 0, time_line("1.1.2000", "07:01:22")),
    Row("value option last: empty value", BASE + " /g", 255, PARAMETER_ERROR),
    Row("empty value after separator", BASE + " /v= /i", 255, PARAMETER_ERROR),
    # /t and /d
    Row("/t month and day", BASE + " /t 0701 /i", 0, time_line("1.7.2024", "14:30:44")),
    Row("/t with time", BASE + " /t07011200 /i", 0, time_line("1.7.2024", "12:00:44")),
    Row("/t two-digit year", BASE + " /t0701120099 /i", 0, time_line("1.7.2099", "12:00:44")),
    Row("/t century and year", BASE + " /t070112002001 /i", 0, time_line("1.7.2001", "12:00:44")),
    Row("/t year and seconds", BASE + " /t0701120025.30 /i", 0, time_line("1.7.2025", "12:00:30")),
    Row("/t odd seconds", BASE + " /t07011200.59 /i", 0, time_line("1.7.2024", "12:00:58")),
    Row("/t one-digit minute", BASE + " /t0701123 /i", 0, time_line("1.7.2024", "12:03:44")),
    Row("/d is /t", BASE + " /d1231 /i", 0, time_line("31.12.2024", "14:30:44")),
    Row("/t day and month swapped", BASE + " /t3112", 255, RANGE_SWAPPED),
    Row("/t month 70", BASE + " /t701", 255, RANGE_SWAPPED),
    Row("/t malformed", BASE + " /t7.01", 255, PARAMETER_ERROR),
    Row("/t too many digits", BASE + " /t0701120020245", 255, PARAMETER_ERROR),
    # /g
    Row("/g day and month", BASE + " /g7.01 /i", 0, time_line("7.1.2024", "14:30:44")),
    Row("/g two-digit year", BASE + " /g7.01.22 /i", 0, time_line("7.1.2022", "14:30:44")),
    Row("/g century from the working time", BASE + " /g010199 /i", 0, time_line("1.1.2099", "14:30:44")),
    Row("/g four-digit year", BASE + " /g01011999 /i", 0, time_line("1.1.1999", "14:30:44")),
    Row("/g one-digit year", BASE + " /g1.1.2 /i", 0, time_line("1.1.2002", "14:30:44")),
    Row("/g trailing dot", BASE + " /g1.1. /i", 0, time_line("1.1.2024", "14:30:44")),
    Row("/g 31 February", BASE + " /g31.02 /i", 0, time_line("31.2.2024", "14:30:44")),
    Row("/g day 32", BASE + " /g32.01", 255, RANGE),
    Row("/g month 13", BASE + " /g1.13", 255, RANGE),
    Row("/g two dots", BASE + " /g1..1", 255, PARAMETER_ERROR),
    # /j
    Row("/j with dashes", BASE + " /j24-07-01 /i", 0, time_line("1.7.2024", "14:30:44")),
    Row("/j without dashes", BASE + " /j240701 /i", 0, time_line("1.7.2024", "14:30:44")),
    Row("/j one digit each", BASE + " /j2-7-1 /i", 0, time_line("1.7.2002", "14:30:44")),
    Row("/j end of the century", BASE + " /j99-12-31 /i", 0, time_line("31.12.2099", "14:30:44")),
    Row("/j month 13", BASE + " /j24-13-01", 255, RANGE),
    Row("/j four-digit year", BASE + " /j2024-07-01", 255, PARAMETER_ERROR),
    # /v
    Row("/v keeps the second", BASE + " /v7.01 /i", 0, time_line("15.3.2024", "07:01:44")),
    Row("/v with seconds", BASE + " /v7.01.23 /i", 0, time_line("15.3.2024", "07:01:22")),
    Row("/v hour 70", BASE + " /v701 /i", 0, time_line("15.3.2024", "06:01:44")),
    Row("/v carries", BASE + " /v25.70 /i", 0, time_line("15.3.2024", "26:06:44")),
    Row("/v second 99", BASE + " /v12.30.99 /i", 0, time_line("15.3.2024", "12:31:34")),
    Row("/v hour alone", BASE + " /v7", 255, PARAMETER_ERROR),
    # The long help: the wording of its prose is free, its frame is fixed.
    Row("long help /h", "/h", 0, contains=LONG_HELP_FIXED, needs={"longhelp"}),
    Row("long help -H after a time", BASE + " -Hilfe", 0, contains=LONG_HELP_FIXED, needs={"longhelp"}),
    # /f: the working time from an entry's stamp.
    Row("/f plain name", "/fHELLO.TXT /i", 0, time_line("3.2.2001", "04:05:06"),
        needs={"sourcefile"}, disk="folder"),
    Row("/f wildcard echoes the source", "/f=H*.TXT /i", 0,
        ["Datumsquelle=HELLO.TXT"] + time_line("3.2.2001", "04:05:06"), needs={"sourcefile"}, disk="folder"),
    Row("/f then /g keeps the source's time", "/f README /g1.1. /i", 0, time_line("1.1.1999", "23:59:58"),
        needs={"sourcefile"}, disk="folder"),
    Row("/f in a subdirectory", "/f:SUB\\INNER.TXT /i", 0, time_line("7.6.2010", "08:09:10"),
        needs={"sourcefile"}, disk="folder"),
    Row("/f on the image", "/fD:\\DIR\\KID.TXT /i", 0, time_line("12.11.2012", "13:14:16"),
        needs={"sourcefile"}, disk="image"),
    Row("/f source missing", "/fNOSUCH.TXT /i", 255, ["Fehler 2: Konnte Datei NOSUCH.TXT nicht finden!?"],
        on=dict.fromkeys(DOS_KERNELS, ["Fehler 18: Konnte Datei NOSUCH.TXT nicht finden!?"]),
        needs={"sourcefile"}, disk="folder"),
    Row("/f directory missing", "/fNODIR\\X.TXT", 255, ["Fehler 3: Konnte Datei NODIR\\X.TXT nicht finden!?"],
        needs={"sourcefile"}, disk="folder"),
    # Targets: result lines and not-found lines.
    Row("file target", "HELLO.TXT", 0, ["Datei HELLO.TXT okay."], needs={"targets"}, disk="folder"),
    Row("lower-case target shows the found name", "sub\\inner.txt", 0, ["Datei INNER.TXT okay."],
        needs={"targets"}, disk="folder"),
    Row("not found", "NOSUCH.TXT", 0, ["Fehler 2: Konnte Datei NOSUCH.TXT nicht finden!?"],
        on=dict.fromkeys(DOS_KERNELS, ["Fehler 18: Konnte Datei NOSUCH.TXT nicht finden!?"]),
        codes=FAILED, needs={"targets"}, disk="folder"),
    Row("path not found", "NODIR\\X.TXT HELLO.TXT", 0,
        ["Fehler 3: Konnte Datei NODIR\\X.TXT nicht finden!?", "Datei HELLO.TXT okay."],
        codes=FAILED, needs={"targets"}, disk="folder"),
    Row("lone switch character makes a target", "- -NAME.TXT", 0,
        ["Fehler 2: Konnte Datei -NAME.TXT nicht finden!?"],
        on=dict.fromkeys(DOS_KERNELS, ["Fehler 18: Konnte Datei -NAME.TXT nicht finden!?"]),
        codes=FAILED, needs={"targets"}, disk="folder"),
    # A search pattern longer than 79 characters is refused with 3, never cut to another name. Linux
    # takes a long name whole (up to 255 characters): no such file.
    Row("target of 85 characters", "A" * 85, 0, ["Fehler 3: Konnte Datei %s nicht finden!?" % ("A" * 80)],
        on={"linux": ["Fehler 2: Konnte Datei %s nicht finden!?" % ("A" * 85)]},
        codes=FAILED, needs={"targets"}, disk="folder"),
    Row("/f source of 100 characters", "/f " + "B" * 100, 255,
        ["Fehler 3: Konnte Datei %s nicht finden!?" % ("B" * 100)],
        on={"linux": ["Fehler 2: Konnte Datei %s nicht finden!?" % ("B" * 100)]}, needs={"sourcefile"}, disk="folder"),
    # DOSBox's folder drive has no sectors; Linux sets the folder's own stamp.
    Row("directory on a folder", "SUB", 0, NO_GEOMETRY_C + ["Fehler 50 bei Verzeichnis SUB!"],
        on={"linux": ["Verzeichnis SUB okay."]}, needs={"targets"}, disk="folder"),
    Row("file on the image", "D:ONLY.TXT", 0, ["Datei ONLY.TXT okay."], needs={"targets"}, disk="image"),
    Row("wildcard on the image", "D:\\DIR\\*.TXT", 0, ["Datei KID.TXT okay."], needs={"targets"}, disk="image"),
    Row("directory on the image", "D:DIR", 0, ["Verzeichnis DIR okay."],
        on={"dosbox": NO_GEOMETRY_D + ["Fehler 50 bei Verzeichnis DIR!"]}, needs={"targets"}, disk="image"),
    Row("not found on the image", "D:NOSUCH.TXT", 0, ["Fehler 2: Konnte Datei D:NOSUCH.TXT nicht finden!?"],
        on=dict.fromkeys(DOS_KERNELS, ["Fehler 18: Konnte Datei D:NOSUCH.TXT nicht finden!?"]),
        codes=FAILED, needs={"targets"}, disk="image"),
    Row("options between targets", "/g1.1.2000 /v0.00.00 D:ONLY.TXT /i /u D:DATA.BIN /fD:ONLY.TXT /i", 0,
        ["Datei ONLY.TXT okay."] + time_line("1.1.2000", "00:00:00") + ["Datei DATA.BIN okay."]
        + time_line("1.1.2000", "00:00:00"),
        on={"dosbox": ["Datei ONLY.TXT okay."] + time_line("1.1.2000", "00:00:00") + ["Datei DATA.BIN okay."]
            + time_line("2.1.2005", "03:04:06")},
        needs={"targets", "sourcefile"}, disk="image"),
]


def expected(row, platform):
    """The expectation that applies on `platform` ("linux", "dosbox", or a kernel): (kind, lines)."""
    if platform in row.on:
        return "lines", row.on[platform]
    for kind in ("lines", "contains", "pattern"):
        if getattr(row, kind) is not None:
            return kind, getattr(row, kind)
    raise ValueError(row.name)


def mismatch(row, platform, output, code):
    """None when OUTPUT (bytes) and CODE meet the row's expectation on PLATFORM, else a message."""
    import re
    kind, want = expected(row, platform)
    text = output.decode("cp437")
    problems = []
    want_code = row.codes.get(platform, row.code)
    if code != want_code:
        problems.append("exit code %d, expected %d" % (code, want_code))
    if text and not text.endswith("\r\n"):
        problems.append("output does not end with CR LF")
    got = text.split("\r\n")[:-1] if text else []
    if kind == "lines" and got != want:
        problems.append("output %r, expected %r" % (got, want))
    elif kind == "pattern" and (len(got) != len(want) or
                                not all(re.fullmatch(p, g) for p, g in zip(want, got))):
        problems.append("output %r does not match %r" % (got, want))
    elif kind == "contains":
        rest = iter(got)
        missing = [w for w in want if not any(g == w for g in rest)]
        if missing:
            problems.append("lines missing or out of order: %r" % missing)
    return "; ".join(problems) or None


def pending(row, platform):
    """The pending work a row waits for on PLATFORM (empty when it should pass)."""
    needs = set(row.needs)
    if platform == "linux" and row.disk == "folder":
        needs.add("host-folders")
    return sorted(n for n in needs if n in PENDING)
