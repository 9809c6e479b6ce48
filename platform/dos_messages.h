// The program's lines as messages: what a line says (its Message), its German text in code page
// 437, in which "%1" to "%9" stand for its arguments, and the arguments. DOS shows the German text
// as it is; the Linux front end may show it in the user's language and on the stream of its kind.
//
// Only <stdint.h> and <stddef.h> may be included: the core also compiles for 16-bit real mode.
#pragma once
#include <stddef.h>
#include <stdint.h>

enum class Message : uint8_t {
    // A stamped entry.
    FileOkay,       // "Datei %1 okay."
    DirectoryOkay,  // "Verzeichnis %1 okay."
    // An entry or a target that failed; the run goes on.
    FileError,       // "Fehler %1 bei Datei %2!"
    DirectoryError,  // "Fehler %1 bei Verzeichnis %2!"
    NotFound,        // "Fehler %1: Konnte Datei %2 nicht finden!?" (a target, or /f's source)
    NoGeometry,      // "Fehler bei Bestimmung der Parameter für Laufwerk %1: !"
    // What /i and /f show.
    Time,        // "Datum=%1.%2.%3, Uhrzeit=%4:%5:%6"
    DateSource,  // "Datumsquelle=%1"
    // A command line that ends the run.
    TimeError,         // "Fehler in der Zeitangabe"
    TimeErrorSwapped,  // "Fehler in der Zeitangabe (Tag/Monat vertauscht?)"
    ParameterError,    // "Parameterfehler"; %1 the option argument, %2 its value argument
    // The help pages, whole: lines separated by CR LF.
    Usage,
    LongHelp,
};

// One argument of a message: `length` characters at `text` (up to its NUL when `length` is
// UntilNul), or, when `text` is null, the number `length` in decimal. A null `text` with UntilNul
// is no argument at all (what a message may leave out).
struct MessageArgument {
    const char* text;
    uint16_t length;
};
constexpr uint16_t UntilNul = 0xFFFF;

// Writes `text` with each "%n" replaced by arguments[n - 1], through put(chars, count). Any other
// "%" is an ordinary character.
template <typename Put>
void ExpandMessage(const char* text, const MessageArgument* arguments, Put put) {
    for (;;) {
        uint16_t n = 0;
        while (text[n] != 0 && !(text[n] == '%' && text[n + 1] >= '1' && text[n + 1] <= '9')) ++n;
        if (n != 0) put(text, n);
        if (text[n] == 0) return;
        const MessageArgument& argument = arguments[text[n + 1] - '1'];
        if (argument.text != nullptr) {
            uint16_t length = argument.length;
            if (length == UntilNul)
                for (length = 0; argument.text[length] != 0;) ++length;
            put(argument.text, length);
        } else {
            char digits[5];
            uint16_t value = argument.length;
            uint16_t k = 5;
            do {
                digits[--k] = static_cast<char>('0' + value % 10);
                value = static_cast<uint16_t>(value / 10);
            } while (value != 0);
            put(digits + k, static_cast<uint16_t>(5 - k));
        }
        text += n + 2;
    }
}
