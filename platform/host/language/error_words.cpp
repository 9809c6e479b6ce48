#include "error_words.h"

#include "platform/dos_errors.h"

const char FileErrorLine[] = "kronset: Zeitstempel von %1 nicht gesetzt: %2 (DOS-Fehler %3)";
const char DirectoryErrorLine[] = "kronset: Zeitstempel von Verzeichnis %1 nicht gesetzt: %2 (DOS-Fehler %3)";
const char NotFoundLine[] = "kronset: %1: %2 (DOS-Fehler %3)";
const char NoGeometryLine[] = "kronset: Parameter von Laufwerk %1: nicht bestimmbar";

namespace {

// The critical-error codes (INT 24h), which the program reports as 150 + code for a DOS service
// and as 19 + code for a sector transfer.
const char* const CriticalWords[] = {
    "schreibgeschützt",                                                     // 0
    "unbekannte Einheit",                                                   // 1
    "Laufwerk nicht bereit",                                                // 2
    "unbekannter Befehl",                                                   // 3
    "Datenfehler (beschädigter Datenträger oder Verzeichnis)",              // 4
    "fehlerhafte Anforderung",                                              // 5
    "Suchfehler",                                                           // 6
    "unbekannter Datenträger",                                              // 7
    "Sektor nicht gefunden",                                                // 8
    "kein Papier",                                                          // 9
    "Schreibfehler: der Zeitstempel ist nicht sicher auf dem Datenträger",  // 10
    "Lesefehler",                                                           // 11
    "allgemeiner Fehler des Laufwerks",                                     // 12
};
constexpr uint16_t CriticalCount = sizeof CriticalWords / sizeof CriticalWords[0];
constexpr uint16_t SectorErrorBase = 19;

}  // namespace

const char* ErrorWords(uint16_t code) {
    switch (code) {
        case 0: return "der Eintrag hat sich inzwischen auf dem Datenträger geändert";
        case FileNotFound: return "Datei oder Verzeichnis nicht gefunden";
        case PathNotFound: return "Pfad nicht gefunden";
        case TooManyOpenFiles: return "zu viele offene Dateien";
        case AccessDenied: return "Zugriff verweigert";
        case InvalidHandle: return "ungültiges Dateihandle";
        case NoMoreFiles: return "kein passender Eintrag";
        case GeometryUnavailable: return "Laufwerk nicht sektorweise erreichbar";
        default: break;
    }
    if (code >= CriticalErrorBase && code < CriticalErrorBase + CriticalCount)
        return CriticalWords[code - CriticalErrorBase];
    if (code >= SectorErrorBase && code < SectorErrorBase + CriticalCount)
        return CriticalWords[code - SectorErrorBase];
    return "unbekannter Fehler";
}
