#include "linux_texts.h"

namespace {

// Lines end with LF; a page's last line has none (the line end of the message follows it).
// clang-format off
const char* const UsageSections[] = {
    "Kronset (velmora): Dateidatum setzen / aktualisieren\n"
    "Verwendung: kronset <optionen> <dateien>\n"
    "Optionen: /? /h (kurze und lange Hilfe)\n"
    "/fquelldatei (Lieferant für Datum und Uhrzeit)\n"
    "/tMMDD[hhmm[[CC]YY][.ss]] /vhh[.]mm[.ss] /gDD[.]MM[.][[CC]YY] /jYY[-]MM[-]DD\n"
    "  (verschiedene Formate der Zeitangabe, /d=/t, /g=deutsch, /j=japanisch;\n"
    "  MM-Monat, DD-Tag, hh-Stunde, mm-Minute, CC-Jahrhundert, YY-Jahr, ss-Sekunde)\n"
    "/i (zeigt Datum/Uhrzeit im Kommandozeilen-Parse-Vorgang an),\n"
    "/u (wie UNIX Verzeichnis-Datum setzen)\n"
    "Schalterzeichen: '/' oder '-', Trennzeichen: keins, '=', ':' oder Leerzeichen\n"
    "Linux-Optionen (Abbilder, Laufwerke, Ausgabe) davor: kronset --help",
};

const char* const LongHelpSections[] = {
    "Kronset (velmora): Dateidatum setzen / aktualisieren\n"
    " Das Besondere an KRONSET: Es setzt auch das Datum von Verzeichnissen, und\n"
    " zwar durch direkten Zugriff auf die Sektoren des FAT-Datenträgers. Unter\n"
    " Linux arbeitet es auf FAT-Abbildern, Partitionen und Blockgeräten, ohne\n"
    " sie einzuhängen (die Optionen dafür stehen vorn: kronset --help).\n"
    "\n",

    "│ Arbeitsweise:\n"
    "└──────────────\n"
    " Beim Start übernimmt KRONSET die Uhrzeit des Rechners als Ortszeit (ist\n"
    " SOURCE_DATE_EPOCH gesetzt, dessen Sekunden als Weltzeit). Die Parameter\n"
    " /d, /t, /g, /j und /v ändern diese Zeit, /i zeigt sie an. Über das\n"
    " Ergebnis entscheidet die Stellung der Parameter auf der Kommandozeile.\n"
    " Wahlweise kann auch eine Datei (Option /f) als Quelle für Datum und\n"
    " Uhrzeit dienen.\n"
    " Die Kommandozeile wird von links nach rechts abgearbeitet. Darum setzt\n"
    " >kronset autoexec.bat /f config.sys\n"
    " die Datei AUTOEXEC.BAT auf das aktuelle Datum und nicht auf das von\n"
    " CONFIG.SYS: Das Datum von CONFIG.SYS wird erst gelesen, nachdem\n"
    " AUTOEXEC.BAT schon gesetzt ist, und danach verworfen.\n"
    "\n"
    " So kann ein einziger Aufruf verschiedene Dateien auf verschiedene Zeiten\n"
    " setzen, mit beliebig vielen Argumenten (etwa von xargs).\n"
    "\n",

    "│ Beispiele:\n"
    "└───────────\n"
    ">kronset .\t\t- setzt das Verzeichnis \".\" und seinen Eintrag im\n"
    "\tübergeordneten Verzeichnis auf das aktuelle Datum (zu den\n"
    "\t\"..\"-Einträgen siehe weiter unten).\n"
    "\n"
    ">kronset /f quelle.txt ziel\t- kopiert die Zeit von quelle.txt auf ziel;\n"
    "\tist ziel ein Verzeichnis, wird auch \".\" in ziel gesetzt.\n"
    "\n"
    ">kronset *.txt\t- setzt alle Dateien mit der Endung TXT auf das aktuelle\n"
    "\tDatum. Auch wenn KRONSET dafür eine Weile braucht, erhalten alle\n"
    "\tDateien dasselbe Datum. Ein Verzeichnis mit dieser Endung wird\n"
    "\tebenfalls gesetzt, die Dateien darin behalten aber ihre\n"
    "\tZeitstempel. Muster wie *.txt in Anführungszeichen: '*.txt'.\n"
    "\n"
    ">kronset /v7.01 *.exe *.dll\t\t- setzt das heutige Datum, als Uhrzeit\n"
    "\taber die \"Versionsnummer\" 7.01, für alle Dateien mit .EXE und .DLL.\n"
    "\n"
    ">kronset /f *.dll /v 7.01.22 /i *.dll\t\t- setzt die DLLs auf das Datum\n"
    "\tder zuerst gefundenen DLL, die Uhrzeiten aber auf die\n"
    "\t\"Versionsnummer\" 7.01.22. Zur Kontrolle wird das zu setzende\n"
    "\tDateidatum angezeigt.\n"
    "\n",

    "│ Interessante Nebenanwendungen:\n"
    "└───────────────────────────────\n"
    ">kronset /i\t\t\t- zeigt das aktuelle Datum und die Uhrzeit an\n"
    ">kronset /f=autoexec.bat /i\t- zeigt das Datum einer Datei mit Sekunden (!)\n"
    ">kronset /g01.01.2000 /i\t- KRONSET ist sicher für das Jahr 2000\n"
    "\t(ohne Jahrhundert gilt stets das aktuelle Jahrhundert)\n"
    "\n",

    "│ Der DOS- und der UNIX-Modus:\n"
    "└─────────────────────────────\n"
    " DOS und UNIX verwalten Verzeichnisse unterschiedlich. Unter DOS haben\n"
    " der Name eines Verzeichnisses und die symbolischen Namen \".\" und \"..\"\n"
    " darin dasselbe Erstellungsdatum. KRONSET bildet dies standardmäßig\n"
    " nach.\n"
    "\n"
    " Unter UNIX verweisen die Einträge auf einen Inode, der die Zeit speichert.\n"
    " Um das auf Wunsch nachzubilden, ändert KRONSET den Namen des\n"
    " Verzeichnisses, den symbolischen Namen \".\" und alle \"..\"-Einträge in den\n"
    " Verzeichnissen darunter.\n"
    "\n"
    " Der Schalter /u schaltet zwischen den beiden Modi hin und her.\n"
    "\n",

    "│ Grenzen des Programms:\n"
    "└───────────────────────\n"
    "- Anders als touch legt dieses Programm niemals neue Dateien an.\n"
    "- Die Zeiten \"Erstellung\" und \"Letzter Zugriff\" setzt KRONSET nur mit\n"
    "  --all-stamps (in Ordnern des Rechners die Zugriffszeit).\n"
    "- Verzeichnisse auf FAT-Abbildern, Partitionen und Blockgeräten (FAT12,\n"
    "  FAT16, FAT32). Ein Ordner des Rechners (--drive X:=ORDNER) verhält\n"
    "  sich wie ein Netzlaufwerk unter DOS: dort keine Verzeichnisse.\n"
    "- Namen und Muster treffen den 8.3-Namen wie unter DOS oder den langen\n"
    "  Namen (etwa 'Mein Brief.txt'); Zeilen nennen den langen Namen.\n"
    "- Rekursiv mit --recursive: jedes Ziel auch in allen Unterverzeichnissen.\n"
    "- Datum und Uhrzeit werden für jede Datei stets vollständig gesetzt. Ist\n"
    "  das nicht erwünscht, hilft eine Schleife der Shell, etwa:\n"
    "\t>for i in *.EXE; do kronset /f \"$i\" /g 1.1. \"$i\"; done\n"
    "  Damit ändern sich bei allen EXE-Dateien nur Tag und Monat, auf 1.1.\n"
    "\n"
    " Sollte diese Hilfe über den Bildschirm hinausgelaufen sein, hilft LESS:\n"
    "\t>kronset /h | less",
};
// clang-format on

}  // namespace

HelpPage LinuxUsage() { return {UsageSections, sizeof UsageSections / sizeof UsageSections[0]}; }

HelpPage LinuxLongHelp() { return {LongHelpSections, sizeof LongHelpSections / sizeof LongHelpSections[0]}; }
