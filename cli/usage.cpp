// The short usage.
#include "cli/cli.h"
#include "output/text_output.h"
#include "platform/dos_services.h"

namespace {

// Code page 437: "\x81" is u-umlaut.
const char* const UsageLines[] = {
    "Kronset (velmora): Dateidatum setzen / aktualisieren",
    "Verwendung: kronset <optionen> <dateien>",
    "Optionen: /? /h (kurze und lange Hilfe)",
    "/fquelldatei (Lieferant f\x81r Datum und Uhrzeit)",
    "/tMMDD[hhmm[[CC]YY][.ss]] /vhh[.]mm[.ss] /gDD[.]MM[.][[CC]YY] /jYY[-]MM[-]DD",
    "  (verschiedene Formate der Zeitangabe, /d=/t, /g=deutsch, /j=japanisch;",
    "  MM-Monat, DD-Tag, hh-Stunde, mm-Minute, CC-Jahrhundert, YY-Jahr, ss-Sekunde)",
    "/i (zeigt Datum/Uhrzeit im Kommandozeilen-Parse-Vorgang an),",
    "/u (wie UNIX Verzeichnis-Datum setzen)",
    "Schalterzeichen: '/' oder '-', Trennzeichen: keins, '=', ':' oder Leerzeichen",
    "KEINE FUNKTION BEI VERZEICHNISSEN AUF NETZLAUFWERKEN (11/00)",
};

}  // namespace

void ShowUsage() {
    for (const char* line : UsageLines) {
        PutText(line);
        EndLine();
    }
    DosExit(0);
}
