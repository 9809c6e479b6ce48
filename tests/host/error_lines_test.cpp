// The Linux program's error lines: every error number the program reports has its reason in
// words, in German and in English (the C locale's language), and each line names its entry or
// target quoted as coreutils quotes a file name, control characters escaped.
#include <stdint.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/dos_messages.h"
#include "platform/host/console/shell_quoting.h"
#include "platform/host/language/catalogue.h"
#include "platform/host/language/messages.h"
#include "platform/host/process/typed_names.h"

namespace {

// German by LANGUAGE, or English by the C locale alone.
void Speak(bool german) {
    // LC_ALL is the same for both languages, so LANGUAGE alone decides between them.
    setenv("LC_ALL", "C.UTF-8", 1);
    if (german) setenv("LANGUAGE", "de", 1);
    else unsetenv("LANGUAGE");
    // The load has to follow the environment changes; a test that switches language goes through
    // here again and does not just set a variable.
    LoadCataloguesFrom(KRONSET_BUILD_LOCALE);
}

// The language is state of the whole process. The clean-up runs once, after the last test of the
// suite, so each test picks its language with Speak before it compares a line.
class ErrorLines : public testing::Test {
protected:
    static void TearDownTestSuite() {
        unsetenv("LC_ALL");
        unsetenv("LANGUAGE");
        LoadCataloguesFrom(KRONSET_BUILD_LOCALE);
    }
};

// Holds only the reason for a number; the tests build the rest of the line around it.
struct Words {
    uint16_t code;
    const char* german;
    const char* english;
};
// 150, 152 and 154 expect the same words as 19, 21 and 23, each 131 higher. 0 is an error here
// too, with words of its own, and 99 covers the fallback for a number without a reason.
const Words Table[] = {
    {0, "der Eintrag hat sich inzwischen auf dem Datenträger geändert",
     "the entry changed on the disk meanwhile"},
    {2, "Datei oder Verzeichnis nicht gefunden", "no such file or directory"},
    {3, "Pfad nicht gefunden", "no such path"},
    {5, "Zugriff verweigert", "permission denied"},
    {18, "kein passender Eintrag", "no matching entry"},
    {19, "schreibgeschützt", "write-protected"},
    {21, "Laufwerk nicht bereit", "drive not ready"},
    {23, "Datenfehler (beschädigter Datenträger oder Verzeichnis)",
     "data error (a damaged disk or directory)"},
    {29, "Schreibfehler: der Zeitstempel ist nicht sicher auf dem Datenträger",
     "write error: the stamp may not be on the disk"},
    {50, "Laufwerk nicht sektorweise erreichbar", "the drive cannot be reached sector by sector"},
    {150, "schreibgeschützt", "write-protected"},
    {152, "Laufwerk nicht bereit", "drive not ready"},
    {154, "Datenfehler (beschädigter Datenträger oder Verzeichnis)",
     "data error (a damaged disk or directory)"},
    {99, "unbekannter Fehler", "unknown error"},
};

std::string Line(Message message, const char* german, uint16_t code, const char* name) {
    // The order matches %1 and %2 in the DOS text. A null pointer marks a number, carried in the
    // second field; for a name that field is its length, here up to the NUL.
    const MessageArgument arguments[2] = {{nullptr, code}, {name, UntilNul}};
    return HostErrorLine(message, german, arguments);
}

TEST_F(ErrorLines, EveryNumberInWordsInBothLanguages) {
    for (const Words& row : Table) {
        const std::string number = std::to_string(row.code);
        // Switching within the loop reloads the catalogues twice per row, so a text left over from
        // the other language would show up at once.
        Speak(true);
        EXPECT_EQ(Line(Message::FileError, "Fehler %1 bei Datei %2!", row.code, "A.TXT"),
                  std::string("kronset: Zeitstempel von 'A.TXT' nicht gesetzt: ") + row.german +
                      " (DOS-Fehler " + number + ")");
        Speak(false);
        EXPECT_EQ(
            Line(Message::FileError, "Fehler %1 bei Datei %2!", row.code, "A.TXT"),
            std::string("kronset: cannot stamp 'A.TXT': ") + row.english + " (DOS error " + number + ")");
    }
}

TEST_F(ErrorLines, EachKindOfLine) {
    // The drive letter is passed with a counted length of 1, not as text up to a NUL.
    const MessageArgument drive[] = {{"E", 1}};
    // 81h is u-umlaut in code page 437; the hex escape ends before the "r", which is no hex digit.
    const char* const geometry = "Fehler bei Bestimmung der Parameter f\x81r Laufwerk %1: !";
    Speak(true);
    EXPECT_EQ(
        Line(Message::DirectoryError, "Fehler %1 bei Verzeichnis %2!", 154, "SUB\\X"),
        "kronset: Zeitstempel von Verzeichnis 'SUB\\X' nicht gesetzt: Datenfehler (beschädigter Datenträger "
        "oder Verzeichnis) (DOS-Fehler 154)");
    EXPECT_EQ(Line(Message::NotFound, "Fehler %1: Konnte Datei %2 nicht finden!?", 3, "NO\\*.*"),
              "kronset: 'NO\\*.*': Pfad nicht gefunden (DOS-Fehler 3)");
    // This message has no error number, so the line ends without the DOS error in brackets.
    EXPECT_EQ(HostErrorLine(Message::NoGeometry, geometry, drive),
              "kronset: Parameter von Laufwerk E: nicht bestimmbar");
    Speak(false);
    EXPECT_EQ(Line(Message::DirectoryError, "Fehler %1 bei Verzeichnis %2!", 19, "SUB"),
              "kronset: cannot stamp directory 'SUB': write-protected (DOS error 19)");
    // The name goes in as code page 437 and comes out as UTF-8: 8Eh becomes U+00C4.
    EXPECT_EQ(Line(Message::NotFound, "Fehler %1: Konnte Datei %2 nicht finden!?", 2, "\x8E.TXT"),
              "kronset: '\u00c4.TXT': no such file or directory (DOS error 2)");
    EXPECT_EQ(HostErrorLine(Message::NoGeometry, geometry, drive),
              "kronset: cannot determine the parameters of drive E:");
}

// QuotedName puts quotes around every name; ShownName leaves a name bare unless it holds a control
// character, and then both give the same text.
TEST_F(ErrorLines, NamesQuotedAsCoreutilsQuotesThem) {
    struct Case {
        std::string name, quoted, shown;
    };
    // Neighbouring control characters share one $'...' piece, in octal where no letter escape
    // exists: 1Bh gives \033. An apostrophe alone switches to double quotes, but a $ would be
    // expanded inside those, so "it's $x" stays in single quotes with the apostrophe written as
    // '\''.
    const Case cases[] = {
        {"A.TXT", "'A.TXT'", "A.TXT"},
        {"My File.txt", "'My File.txt'", "My File.txt"},
        {"x\ny.txt", "'x'$'\\n''y.txt'", "'x'$'\\n''y.txt'"},
        {"a\tb\r", "'a'$'\\t''b'$'\\r'", "'a'$'\\t''b'$'\\r'"},
        {"\x01\x1b\x7f"
         "z",
         "$'\\001\\033\\177''z'", "$'\\001\\033\\177''z'"},
        {"it's", "\"it's\"", "it's"},
        {"it's $x", "'it'\\''s $x'", "it's $x"},
        {"\u65e5\u672c\n", "'\u65e5\u672c'$'\\n'", "'\u65e5\u672c'$'\\n'"},
        {"", "''", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuotedName(c.name), c.quoted) << c.name;
        EXPECT_EQ(ShownName(c.name), c.shown) << c.name;
    }
    // A typed target that holds an LF reaches its line through its token: one line.
    Speak(false);
    const std::string token = TypedNameToken("x\ny.txt");
    // The expected text holds a backslash and an "n" as two characters, so no raw LF can split the
    // line.
    EXPECT_EQ(Line(Message::NotFound, "Fehler %1: Konnte Datei %2 nicht finden!?", 2, token.c_str()),
              "kronset: 'x'$'\\n''y.txt': no such file or directory (DOS error 2)");
}

}  // namespace
