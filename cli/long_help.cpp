// The long help of /h: a German manual page, one table entry per output line.
// Code page 437: \x81 u-umlaut, \x84 a-umlaut, \x94 o-umlaut, \xE1 sharp s, \x8E A-umlaut,
// \x99 O-umlaut, \x9A U-umlaut; \xB3, \xC0 and \xC4 draw the frames of the headings. A literal is
// closed after each hex escape so that a following letter a-f is not read as part of it; the
// pieces of one line stay on one line, so the formatter leaves the table alone.
#include "cli/cli.h"
#include "output/text_output.h"
#include "platform/dos_services.h"

namespace {

// clang-format off
const char* const LongHelpLines[] = {
    "Kronset (velmora): Dateidatum setzen / aktualisieren",
    " Das Besondere an KRONSET: Es setzt auch das Datum von Verzeichnissen, und",
    " zwar durch direkten Zugriff auf die Sektoren der Diskette oder Festplatte.",
    " Einen anderen Weg dazu bietet DOS nicht.",
    "",
    "\xB3" " Arbeitsweise:",
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4",
    " Beim Start \x81" "bernimmt KRONSET die Uhrzeit des Rechners. Die Parameter /d,",
    " /t, /g, /j und /v \x84" "ndern diese Zeit, /i zeigt sie an. \x9A" "ber das Ergebnis",
    " entscheidet die Stellung der Parameter auf der Kommandozeile. Wahlweise",
    " kann auch eine Datei (Option /f) als Quelle f\x81" "r Datum und Uhrzeit",
    " dienen.",
    " Die Kommandozeile wird von links nach rechts abgearbeitet. Darum setzt",
    " >kronset autoexec.bat /f config.sys",
    " die Datei AUTOEXEC.BAT auf das aktuelle Datum und nicht auf das von",
    " CONFIG.SYS: Das Datum von CONFIG.SYS wird erst gelesen, nachdem",
    " AUTOEXEC.BAT schon gesetzt ist, und danach verworfen.",
    "",
    " So kann ein einziger Aufruf verschiedene Dateien auf verschiedene Zeiten",
    " setzen, soweit die L\x84" "nge der Kommandozeile reicht.",
    "",
    "\xB3" " Beispiele:",
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4",
    ">kronset .\t\t- setzt das Verzeichnis \".\" und seinen Eintrag im",
    "\t\x81" "bergeordneten Verzeichnis auf das aktuelle Datum (zu den",
    "\t\"..\"-Eintr\x84" "gen siehe weiter unten).",
    "",
    ">kronset /f quelle.txt ziel\t- kopiert die Zeit von quelle.txt auf ziel;",
    "\tist ziel ein Verzeichnis, wird auch \".\" in ziel gesetzt.",
    "",
    ">kronset *.txt\t- setzt alle Dateien mit der Endung TXT auf das aktuelle",
    "\tDatum. Auch wenn KRONSET daf\x81" "r eine Weile braucht, erhalten alle",
    "\tDateien dasselbe Datum. Ein Verzeichnis mit dieser Endung wird",
    "\tebenfalls gesetzt, die Dateien darin behalten aber ihre",
    "\tZeitstempel.",
    "",
    ">kronset /v7.01 *.exe *.dll\t\t- setzt das heutige Datum, als Uhrzeit",
    "\taber die \"Versionsnummer\" 7.01, f\x81" "r alle Dateien mit .EXE und .DLL.",
    "",
    ">kronset /f *.dll /v 7.01.22 /i *.dll\t\t- setzt die DLLs auf das Datum",
    "\tder zuerst gefundenen DLL, die Uhrzeiten aber auf die",
    "\t\"Versionsnummer\" 7.01.22. Zur Kontrolle wird das zu setzende",
    "\tDateidatum angezeigt.",
    "",
    "\xB3" " Interessante Nebenanwendungen:",
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
        "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4",
    ">kronset /i\t\t\t- zeigt das aktuelle Datum und die Uhrzeit an",
    ">kronset /f=autoexec.bat /i\t- zeigt das Datum einer Datei mit Sekunden (!)",
    ">kronset /g01.01.2000 /i\t- KRONSET ist sicher f\x81" "r das Jahr 2000",
    "\t(ohne Jahrhundert gilt stets das aktuelle Jahrhundert)",
    "",
    "\xB3" " Der DOS- und der UNIX-Modus:",
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
        "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4",
    " DOS und UNIX verwalten Verzeichnisse unterschiedlich. Unter DOS haben",
    " der Name eines Verzeichnisses und die symbolischen Namen \".\" und \"..\"",
    " darin dasselbe Erstellungsdatum. KRONSET bildet dies standardm\x84\xE1" "ig",
    " nach.",
    "",
    " Unter UNIX verweisen die Eintr\x84" "ge auf einen Inode, der die Zeit speichert.",
    " Um das auf Wunsch nachzubilden, \x84" "ndert KRONSET den Namen des",
    " Verzeichnisses, den symbolischen Namen \".\" und alle \"..\"-Eintr\x84" "ge in den",
    " Verzeichnissen darunter.",
    "",
    " Der Schalter /u schaltet zwischen den beiden Modi hin und her.",
    "",
    "\xB3" " Grenzen des Programms:",
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
        "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4",
    "- Anders als unter UNIX legt dieses Programm niemals neue Dateien an.",
    "- KRONSET arbeitet nur mit Ortszeit, ohne Umrechnung in Weltzeit (UTC).",
    "- Die Zeiten \"Erstellung\" und \"Letzter Zugriff\", die Windows 95 (f\x81" "r",
    "  Dateien) f\x81" "hrt, werden nicht unterst\x81" "tzt.",
    "- Verzeichnisse nur unter DOS und Windows 9x, dort nur auf FAT-Laufwerken",
    "  (Disketten, Festplatten, auch FAT32, aber keine Netzlaufwerke). *** Unter",
    "  DOS 7 und Windows 9x erst den direkten Zugriff mit LOCK freigeben! ***",
    "- Lange Dateinamen werden nicht unterst\x81" "tzt.",
    "- KRONSET arbeitet nicht rekursiv; daf\x81" "r gibt es ein eigenes Werkzeug.",
    "- Datum und Uhrzeit werden f\x81" "r jede Datei stets vollst\x84" "ndig gesetzt. Ist",
    "  das nicht erw\x81" "nscht, hilft eine FOR-Schleife, etwa:",
    "\t>for %i in (*.exe) do kronset /f %i /g 1.1. %i",
    "  Damit \x84" "ndern sich bei allen EXE-Dateien nur Tag und Monat, auf 1.1.;",
    "  in Batch-Dateien ist das Prozentzeichen doppelt zu schreiben (%%).",
    "",
    " Sollte diese Hilfe \x81" "ber den Bildschirm hinausgelaufen sein, hilft MORE",
    " oder, besser, LESS:",
    "\t>kronset /h | less",
};
// clang-format on

}  // namespace

void ShowLongHelp() {
    for (const char* line : LongHelpLines) {
        PutText(line);
        EndLine();
    }
    DosExit(0);
}
