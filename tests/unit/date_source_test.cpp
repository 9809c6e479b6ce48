// /f: the stamp of the first match becomes the working time; a wildcard source names the entry
// it came from; a missing source ends the run with its error line.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "support/fake_dos.h"
#include "platform/dos_text.h"
#include "timeval/date_source.h"

namespace {

// A search that finds one entry with the given name and stamp, and records what it was asked.
void FindOne(const char* name, uint32_t stamp, std::string* pattern = nullptr, uint8_t* mask = nullptr) {
    // The hook keeps copies of the pointers, not of what they point to, so the name and both
    // result variables must live until the last search has run.
    Fake().findFirst = [=](const char* p, uint8_t attributes, FindRecord& r) {
        if (pattern) *pattern = p;
        if (mask) *mask = attributes;
        memset(r.bytes, 0, sizeof r.bytes);
        StoreDword(r.bytes + FindRecord::StampOffset, stamp);
        strcpy(reinterpret_cast<char*>(r.bytes + FindRecord::NameOffset), name);
        // Up to here the name is zero-terminated text, as DOS reports it; this call brings it into
        // the form with a leading length byte that FindRecord's readers expect.
        MakeCountedName(r);
        LastError = 0;
    };
}

// A wildcard in a directory part counts as well, not only one in the file name.
TEST(HasWildcardChars, AnywhereInTheWholeText) {
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"FILE.TXT", false},         {"", false},       {"*.DLL", true}, {"FILE?.TXT", true},
        {"C:\\D?R\\FILE.TXT", true}, {"SUB*\\X", true}, {"A:B", false},
    };
    for (const auto& c : cases) EXPECT_EQ(HasWildcardChars(c.text, WholeText), c.expected) << c.text;
}

// The result -1 means that the call returned normally instead of ending the program.
TEST(LoadTimeFromFile, PlainNameTakesTheStampSilently) {
    ResetFake();
    std::string pattern;
    uint8_t mask = 0;
    FindOne("FILE.TXT", 0x2A4320A3, &pattern, &mask);
    PackedDateTime work = 0x12345678;
    EXPECT_EQ(RunCaptured([&] { LoadTimeFromFile("sub\\file.txt", work); }), -1);
    EXPECT_EQ(work, 0x2A4320A3u);
    EXPECT_EQ(pattern, "sub\\file.txt");
    // All six DOS attribute bits, so hidden and system files, directories and volume labels can
    // serve as a source too.
    EXPECT_EQ(mask, 0x3F);
    EXPECT_EQ(Fake().output, "");
}

// The line shows the name from the find record, not the pattern the user typed, since only the
// record tells which file matched.
TEST(LoadTimeFromFile, WildcardSourceNamesTheEntry) {
    ResetFake();
    FindOne("KERNEL.DLL", 0x11112222);
    PackedDateTime work = 0;
    EXPECT_EQ(RunCaptured([&] { LoadTimeFromFile("C:\\WIN\\*.dll", work); }), -1);
    EXPECT_EQ(work, 0x11112222u);
    EXPECT_EQ(Fake().output, "Datumsquelle=KERNEL.DLL\r\n");
}

// The exit code is 255 whatever the DOS error was; the error number appears only in the text. The
// working time must stay untouched, and an empty name goes through the same path.
TEST(LoadTimeFromFile, MissingSourceEndsTheRun) {
    const struct {
        const char* text;
        uint16_t error;
        const char* line;
    } cases[] = {
        {"NOSUCH.TXT", 2, "Fehler 2: Konnte Datei NOSUCH.TXT nicht finden!?\r\n"},
        {"X\\*.*", 3, "Fehler 3: Konnte Datei X\\*.* nicht finden!?\r\n"},
        {"", 2, "Fehler 2: Konnte Datei  nicht finden!?\r\n"},
        {"A:F", 152, "Fehler 152: Konnte Datei A:F nicht finden!?\r\n"},
    };
    for (const auto& c : cases) {
        ResetFake();
        const uint16_t error = c.error;
        Fake().findFirst = [=](const char*, uint8_t, FindRecord&) { LastError = error; };
        PackedDateTime work = 0x12345678;
        EXPECT_EQ(RunCaptured([&] { LoadTimeFromFile(c.text, work); }), 255) << c.text;
        EXPECT_EQ(work, 0x12345678u);
        EXPECT_EQ(Fake().output, c.line);
    }
}

}  // namespace
