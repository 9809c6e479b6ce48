// The two help texts: the short usage byte for byte, and the long help by the properties of its
// layout (its prose is free wording, its frame and examples are not).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "support/capture.h"

namespace {

using Lines = std::vector<std::string>;

Lines LinesOf(void (*show)(), int& exitCode) {
    ResetFake();
    const Captured run = Capture(show);
    exitCode = run.exitCode;
    bool complete;
    const Lines lines = SplitCrLfLines(run.output, complete);
    EXPECT_TRUE(complete) << "every line, the last included, ends with CR LF and nothing follows";
    return lines;
}

TEST(ShowUsage, ElevenLinesByteForByte) {
    ResetFake();
    const Captured run = Capture(ShowUsage);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "Kronset (velmora): Dateidatum setzen / aktualisieren\r\n"
                          "Verwendung: kronset <optionen> <dateien>\r\n"
                          "Optionen: /? /h (kurze und lange Hilfe)\r\n"
                          "/fquelldatei (Lieferant f\x81r Datum und Uhrzeit)\r\n"
                          "/tMMDD[hhmm[[CC]YY][.ss]] /vhh[.]mm[.ss] /gDD[.]MM[.][[CC]YY] /jYY[-]MM[-]DD\r\n"
                          "  (verschiedene Formate der Zeitangabe, /d=/t, /g=deutsch, /j=japanisch;\r\n"
                          "  MM-Monat, DD-Tag, hh-Stunde, mm-Minute, CC-Jahrhundert, YY-Jahr, ss-Sekunde)\r\n"
                          "/i (zeigt Datum/Uhrzeit im Kommandozeilen-Parse-Vorgang an),\r\n"
                          "/u (wie UNIX Verzeichnis-Datum setzen)\r\n"
                          "Schalterzeichen: '/' oder '-', Trennzeichen: keins, '=', ':' oder Leerzeichen\r\n"
                          "KEINE FUNKTION BEI VERZEICHNISSEN AUF NETZLAUFWERKEN (11/00)\r\n");
}

TEST(ShowUsage, ParameterErrorLine) {
    ResetFake();
    const Captured run = Capture(ParameterError);
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.output, "Parameterfehler\r\n");
}

class LongHelp : public ::testing::Test {
protected:
    void SetUp() override {
        int usageExit;
        usage = LinesOf(ShowUsage, usageExit);
        page = LinesOf(ShowLongHelp, exitCode);
    }
    // Line n of the page, counted from 1.
    const std::string& Line(size_t n) const { return page.at(n - 1); }

    Lines usage;
    Lines page;
    int exitCode = -1;
};

TEST_F(LongHelp, PageShape) {
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(page.size(), 85u);
    EXPECT_EQ(Line(1), usage.at(0));
    for (size_t n = 1; n <= page.size(); ++n) {
        const std::string& line = Line(n);
        EXPECT_LE(line.size(), 77u) << "line " << n << " (a tab counts as one)";
        if (line.empty()) continue;
        EXPECT_NE(line.back(), ' ') << "line " << n << " has a trailing blank";
        // Every line is one of the kinds of the page: banner, heading, underline, prose, example,
        // continuation, limit item.
        const std::string start = line.substr(0, 2);
        const bool knownKind = n == 1 || line[0] == '\xB3' || line[0] == '\xC0' || line[0] == ' ' ||
                               line[0] == '>' || line[0] == '\t' || start == "- ";
        EXPECT_TRUE(knownKind) << "line " << n << ": " << line;
    }
}

TEST_F(LongHelp, OnlyCodePage437BytesOfThePage) {
    const std::string allowed = "\x81\x84\x94\xE1\x8E\x99\x9A\xB3\xC0\xC4";
    for (size_t n = 1; n <= page.size(); ++n)
        for (char c : Line(n)) {
            const uint8_t byte = static_cast<uint8_t>(c);
            const bool ok =
                (byte >= 0x20 && byte < 0x7F) || byte == '\t' || allowed.find(c) != std::string::npos;
            EXPECT_TRUE(ok) << "line " << n << " holds byte " << std::hex << int(byte);
        }
}

TEST_F(LongHelp, HeadingsAndUnderlines) {
    const struct {
        size_t line;
        const char* heading;
    } headings[] = {
        {6, "\xB3 Arbeitsweise:"},
        {22, "\xB3 Beispiele:"},
        {45, "\xB3 Interessante Nebenanwendungen:"},
        {52, "\xB3 Der DOS- und der UNIX-Modus:"},
        {66, "\xB3 Grenzen des Programms:"},
    };
    ASSERT_EQ(page.size(), 85u);
    size_t found = 0;
    for (const std::string& line : page) found += !line.empty() && line[0] == '\xB3';
    EXPECT_EQ(found, 5u);
    for (const auto& h : headings) {
        EXPECT_EQ(Line(h.line), h.heading);
        const std::string& underline = Line(h.line + 1);
        EXPECT_EQ(underline.size(), Line(h.line).size()) << h.heading;
        EXPECT_EQ(underline, "\xC0" + std::string(Line(h.line).size() - 1, '\xC4')) << h.heading;
        EXPECT_TRUE(Line(h.line - 1).empty()) << "blank line above " << h.heading;
    }
}

TEST_F(LongHelp, ExamplesWithTheirTabs) {
    // Line, command, and the number of tabs between the command and "- ".
    const struct {
        size_t line;
        const char* command;
        size_t tabs;
    } examples[] = {
        {24, ">kronset .", 2},
        {28, ">kronset /f quelle.txt ziel", 1},
        {31, ">kronset *.txt", 1},
        {37, ">kronset /v7.01 *.exe *.dll", 2},
        {40, ">kronset /f *.dll /v 7.01.22 /i *.dll", 2},
        {47, ">kronset /i", 3},
        {48, ">kronset /f=autoexec.bat /i", 1},
        {49, ">kronset /g01.01.2000 /i", 1},
    };
    ASSERT_EQ(page.size(), 85u);
    size_t exampleLines = 0;
    for (const std::string& line : page) exampleLines += !line.empty() && line[0] == '>';
    EXPECT_EQ(exampleLines, 8u);
    for (const auto& e : examples) {
        const std::string expectedStart = e.command + std::string(e.tabs, '\t') + "- ";
        EXPECT_EQ(Line(e.line).substr(0, expectedStart.size()), expectedStart) << e.command;
        EXPECT_GT(Line(e.line).size(), expectedStart.size()) << e.command;
        // The explanation continues on lines that begin with a tab, up to the next blank line.
        for (size_t n = e.line + 1; n <= page.size() && !Line(n).empty(); ++n)
            EXPECT_TRUE(Line(n)[0] == '\t' || Line(n)[0] == '>') << "line " << n;
    }
    // Five examples in their section, each followed by a blank line; three in the next one.
    for (size_t n : {27, 30, 36, 39, 44, 51}) EXPECT_TRUE(Line(n).empty()) << "line " << n;
    EXPECT_EQ(Line(50)[0], '\t');
}

TEST_F(LongHelp, FixedCommandLines) {
    ASSERT_EQ(page.size(), 85u);
    EXPECT_EQ(Line(14), " >kronset autoexec.bat /f config.sys");
    EXPECT_EQ(Line(79), "\t>for %i in (*.exe) do kronset /f %i /g 1.1. %i");
    EXPECT_EQ(Line(85), "\t>kronset /h | less");
    // Limit items from line 68 on: "- " or two blanks, apart from the FOR example.
    for (size_t n = 68; n <= 81; ++n) {
        if (n == 79) continue;
        const std::string start = Line(n).substr(0, 2);
        EXPECT_TRUE(start == "- " || start == "  ") << "line " << n;
    }
    EXPECT_EQ(Line(68).substr(0, 2), "- ");
}

// "KRONSET" in the prose, "kronset" only where a command line is shown.
TEST_F(LongHelp, ProgramNameSpelling) {
    for (size_t n = 2; n <= page.size(); ++n) {
        const std::string& line = Line(n);
        if (line.find("kronset") != std::string::npos) {
            EXPECT_NE(line.find(">"), std::string::npos) << "line " << n;
        }
        EXPECT_EQ(line.find("Kronset"), std::string::npos) << "line " << n;
    }
    size_t upper = 0;
    for (const std::string& line : page) upper += line.find("KRONSET") != std::string::npos;
    EXPECT_GT(upper, 0u);
}

}  // namespace
