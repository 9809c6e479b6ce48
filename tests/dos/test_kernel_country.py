"""Twins under a country whose file-name upper-case table (INT 21h AX=6504h) differs from its
character table (AX=6502h): KRONSET.COM on a real DOS kernel (QEMU) with a COUNTRY.SYS made here
(tests/dos/country_sys.py), all rows in one boot; then the volume read back on Linux.

In the file-name table 9Bh is upper-cased to 9Dh and C6h to C7h; the character table keeps both.
DOS's open upper-cases a name by the file-name table, so a file named 9Bh Q.TXT beside its twin
9Dh Q.TXT is opened as the twin: the program must write its entry itself, and a directory named
C6h D cannot be entered by its name (its "." and ".." stay; an error line says so).
MS-DOS 4.00 and FreeDOS load the file; Enhanced DR-DOS refuses it at boot ("Invalid country code
and / or code page") and keeps its own tables, under which every row still holds."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import realdos  # noqa: E402
import country_sys  # noqa: E402
import fatimage  # noqa: E402

KRONSET_COM = os.environ.get("KRONSET_COM", "build/KRONSET.COM")
FILE_UPPER = country_sys.with_changes(country_sys.CP437_UPPER, {0x9B: 0x9D, 0xC6: 0xC7})
STAMP = "/g2.3.2004 /v5.06.08"
PACKED = (2004 - 1980) << 25 | 3 << 21 | 2 << 16 | 5 << 11 | 6 << 5 | 4


def setUpModule():
    realdos.setUpModule()
    sys_file = country_sys.country_sys(49, 437, country_sys.CP437_UPPER, FILE_UPPER)
    realdos.DOS.configure(["COUNTRY=049,437,A:\\COUNTRY.SYS"], [("COUNTRY.SYS", sys_file)])


tearDownModule = realdos.tearDownModule


def rename(volume, path, raw):
    """Gives the entry at PATH (made by mtools) the 11 name bytes RAW."""
    volume.write(volume.entry(path).offset - volume.offset, raw)


def by_name(volume, directory):
    """DIRECTORY's live entries by their 11 name bytes."""
    return {e.name11: e for e in volume.entries(directory) if e.is_live}


def dots(volume, entry):
    """The "." and ".." entries inside the directory ENTRY."""
    inside = {e.name11: e for e in volume.entries_at(entry.cluster) if e.is_live}
    return [inside[b".          "], inside[b"..         "]]


class Country(unittest.TestCase):
    def test_file_name_table(self):
        dos = realdos.DOS
        data = dos.image("fat16", "country.img")
        data.mkdir("N", "M", "M/D1", "M/D2", "P", "P/K1", "P/K2")
        for name in ("F1.TXT", "F2.TXT"):
            data.put("N/" + name, b"payload\r\n")
        rename(data, "N/F1.TXT", b"\x9bQ      TXT")
        rename(data, "N/F2.TXT", b"\x9dQ      TXT")
        rename(data, "M/D1", b"\xc6D         ")
        rename(data, "M/D2", b"\xc7D         ")
        rename(data, "P/K1", b"\xc6K         ")
        before = data.snapshot()
        rows = ["D:\\N\\*.TXT", "D:\\M\\?D", "/u D:\\P"]
        lines = [b"@echo off"] + [("C:\\KRONSET.COM %s %s >C:\\O%d.TXT" % (STAMP, row, n)).encode()
                                  for n, row in enumerate(rows)]
        scratch = dos.image("fat16s", "scratch.img")
        dos.run_batch(lines, scratch, files=[KRONSET_COM], images=[data.path])
        out = [scratch.get("O%d.TXT" % n).decode("cp437").split("\r\n")[:-1] for n in range(len(rows))]
        loaded = dos.kernel != "edrdos"
        allowed = []

        # Both twins carry the stamp, each by its own entry.
        self.assertEqual(out[0], ["Datei \u00a2Q.TXT okay.", "Datei \u00a5Q.TXT okay."])
        files = by_name(data, "N")
        for raw in (b"\x9bQ      TXT", b"\x9dQ      TXT"):
            self.assertEqual(files[raw].stamp, PACKED, raw)
            allowed.append(files[raw])

        # Where DOS upper-cases C6h, that directory keeps its "." and ".." and says so; its twin
        # gets all three.
        dirs = by_name(data, "M")
        first, twin = dirs[b"\xc6D         "], dirs[b"\xc7D         "]
        if loaded:
            self.assertEqual(out[1], ["Fehler 3 bei Verzeichnis \u255eD!", "Verzeichnis \u255fD okay."])
        else:
            self.assertEqual(out[1], ["Verzeichnis \u255eD okay.", "Verzeichnis \u255fD okay."])
            allowed += [first] + dots(data, first)
        for entry in [twin] + dots(data, twin):
            self.assertEqual(entry.stamp, PACKED, entry)
            allowed.append(entry)

        # UNIX mode: P, its "." and the ".." of each child it can reach; the other is named.
        reached = [data.entry(p) for p in ("P", "P/.", "P/K2/..")]
        if not loaded:
            reached.append(dots(data, by_name(data, "P")[b"\xc6K         "])[1])
        if loaded:
            self.assertEqual(out[2], ["Verzeichnis P okay.", "Fehler 3 bei Verzeichnis P\\\u255eK\\..!"])
        else:
            self.assertEqual(out[2], ["Verzeichnis P okay."])
        for entry in reached:
            self.assertEqual(entry.stamp, PACKED, entry)
            allowed.append(entry)

        changed = fatimage.changed_ranges(before, data.snapshot())
        self.assertEqual(fatimage.stray_ranges(changed, allowed), [], dos.kernel)
        data.fsck()


if __name__ == "__main__":
    realdos.main()
