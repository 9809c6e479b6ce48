#include "output/messages.h"

#include "platform/dos_services.h"

namespace {

// In the order of Message; code page 437 ("\x81" is u-umlaut).
const char* const GermanTexts[] = {
    "Datei %1 okay.",
    "Verzeichnis %1 okay.",
    "Fehler %1 bei Datei %2!",
    "Fehler %1 bei Verzeichnis %2!",
    "Fehler %1: Konnte Datei %2 nicht finden!?",
    "Fehler bei Bestimmung der Parameter f\x81r Laufwerk %1: !",
    "Datum=%1.%2.%3, Uhrzeit=%4:%5:%6",
    "Datumsquelle=%1",
    "Fehler in der Zeitangabe",
    "Fehler in der Zeitangabe (Tag/Monat vertauscht?)",
    "Parameterfehler",
};

}  // namespace

void ShowMessage(Message message, const MessageArgument* arguments) {
    DosShowMessage(message, GermanTexts[static_cast<uint8_t>(message)], arguments);
}
