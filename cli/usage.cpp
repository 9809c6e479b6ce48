// The short usage.
#include "cli/cli.h"
#include "platform/dos_services.h"

namespace {

// Code page 437: "\x81" is u-umlaut.
const char UsageText[] = "Kronset (velmora): Dateidatum setzen / aktualisieren\r\n"
                         "Verwendung: kronset <optionen> <dateien>\r\n"
                         "Optionen: /? /h (kurze und lange Hilfe)\r\n"
                         "/fquelldatei (Lieferant f\x81r Datum und Uhrzeit)\r\n"
                         "/tMMDD[hhmm[[CC]YY][.ss]] /vhh[.]mm[.ss] /gDD[.]MM[.][[CC]YY] /jYY[-]MM[-]DD\r\n"
                         "  (verschiedene Formate der Zeitangabe, /d=/t, /g=deutsch, /j=japanisch;\r\n"
                         "  MM-Monat, DD-Tag, hh-Stunde, mm-Minute, CC-Jahrhundert, YY-Jahr, ss-Sekunde)\r\n"
                         "/i (zeigt Datum/Uhrzeit im Kommandozeilen-Parse-Vorgang an),\r\n"
                         "/u (wie UNIX Verzeichnis-Datum setzen)\r\n"
                         "Schalterzeichen: '/' oder '-', Trennzeichen: keins, '=', ':' oder Leerzeichen\r\n"
                         "KEINE FUNKTION BEI VERZEICHNISSEN AUF NETZLAUFWERKEN (11/00)";

}  // namespace

void ShowUsage() {
    DosShowMessage(Message::Usage, UsageText, nullptr);
    DosExit(0);
}
