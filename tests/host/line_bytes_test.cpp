// The lines of standard output (UTF-8 output, no error line) are made from each German text's
// translation kept in code page 437, not through the line's UTF-8 text. Both ways must give the
// same bytes for every text, language and argument: code page 437 beyond ASCII, control bytes,
// LF (which gains a CR), NUL, numbers, missing arguments, translations with characters that the
// code page lacks, with LF, with arguments the German text has not, and unsound UTF-8.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/dos_messages.h"
#include "platform/host/language/catalogue.h"
#include "platform/host/language/messages.h"

namespace {

// A compiled catalogue (GNU .mo) of `entries`, originals sorted as msgfmt sorts them.
std::string MoFile(std::vector<std::pair<std::string, std::string>> entries) {
    entries.insert(entries.begin(), {"", "Content-Type: text/plain; charset=UTF-8\n"});
    const uint32_t count = static_cast<uint32_t>(entries.size());
    std::vector<uint32_t> header = {0x950412de, 0, count, 28, 28 + 8 * count, 0, 0};
    std::string strings;
    std::vector<uint32_t> originals, translations;
    const uint32_t base = 28 + 16 * count;
    for (int table = 0; table < 2; ++table) {
        for (const auto& entry : entries) {
            const std::string& text = table == 0 ? entry.first : entry.second;
            auto& list = table == 0 ? originals : translations;
            list.push_back(static_cast<uint32_t>(text.size()));
            list.push_back(base + static_cast<uint32_t>(strings.size()));
            strings += text;
            strings += '\0';
        }
    }
    std::string file;
    for (const auto* words : {&header, &originals, &translations})
        for (uint32_t word : *words) file.append(reinterpret_cast<const char*>(&word), 4);
    return file + strings;
}

// Translations that take the conversion's corners: characters beyond code page 437 (and beyond
// the Basic Multilingual Plane), LF, an argument that the German text has not, a repeated one,
// "%%1", and bytes that are no sound UTF-8 (these lines take the long way).
const std::vector<std::pair<std::string, std::string>> OddTranslations = {
    {"Datei %1 okay.", "Fil \u20ac %1 \u00e4\u00df\u2591 ok \U0001F600."},
    {"Verzeichnis %1 okay.", "Dir\n%1\r\nok %2 %3 %1 %%1 100%"},
    {"Datumsquelle=%1", "Quelle \xC3%1\xA4 \xE2\x82"},
    {"Datum=%1.%2.%3, Uhrzeit=%4:%5:%6", "%6%5%4%3%2%1 \xED\xA0\x80"},
    {"Fehler in der Zeitangabe", "\u2320\u00a0\u03c0"},
};

std::string LocaleRoot;

void WriteCatalogue(const std::string& language,
                    const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string dir = LocaleRoot + "/" + language + "/LC_MESSAGES";
    ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
    FILE* file = fopen((dir + "/kronset.mo").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::string data = MoFile(entries);
    fwrite(data.data(), 1, data.size(), file);
    fclose(file);
}

struct Language {
    const char* language;  // LANGUAGE; nullptr: the C locale (English)
    const char* folder;    // nullptr: the build's catalogues
};

void UseLanguage(const Language& language) {
    setenv("LANG", language.language == nullptr ? "C" : "en_US.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    if (language.language != nullptr) setenv("LANGUAGE", language.language, 1);
    else unsetenv("LANGUAGE");
    LoadCataloguesFrom(language.folder != nullptr ? language.folder : KRONSET_BUILD_LOCALE);
}

struct Text {
    Message message;
    const char* german;
};
const Text Texts[] = {
    {Message::FileOkay, "Datei %1 okay."},
    {Message::DirectoryOkay, "Verzeichnis %1 okay."},
    {Message::Time, "Datum=%1.%2.%3, Uhrzeit=%4:%5:%6"},
    {Message::DateSource, "Datumsquelle=%1"},
    {Message::TimeError, "Fehler in der Zeitangabe"},
    {Message::TimeErrorSwapped, "Fehler in der Zeitangabe (Tag/Monat vertauscht?)"},
    {Message::FileError, "Fehler %1 bei Datei %2!"},
    {Message::NotFound, "Fehler %1: Konnte Datei %2 nicht finden!?"},
    {Message::NoGeometry, "Fehler bei Bestimmung der Parameter f\x81r Laufwerk %1: !"},
};

const std::string LongArgument(0xFFFE / 3, '\xDB');
const std::string TooLongArgument(0xFFFE / 3 + 1, '\xDB');

// Sets of arguments, each given for every one of a text's %1..%9.
std::vector<std::vector<MessageArgument>> ArgumentSets() {
    static const char Nul[] = {'A', 0, 'B'};
    static const char Controls[] = "\x01\x07\x09\x0D\x0A\x1B\x7F";
    std::vector<std::vector<MessageArgument>> sets;
    const MessageArgument single[] = {
        {"<100000005>", 11},
        {"SUB\\<100000005>\\<100000006>", UntilNul},
        {"\x81\x84\x94\xE1\xFF\x80\xB0\xDB\xFE", 9},
        {Controls, static_cast<uint16_t>(sizeof Controls - 1)},
        {"line\r\nnext\n", UntilNul},
        {Nul, 3},
        {"", 0},
        {"%1%2", UntilNul},
        {nullptr, 0},
        {nullptr, 65534},
        {LongArgument.data(), static_cast<uint16_t>(LongArgument.size())},
        {TooLongArgument.data(), static_cast<uint16_t>(TooLongArgument.size())},
    };
    for (const MessageArgument& argument : single) sets.push_back(std::vector<MessageArgument>(9, argument));
    // Mixed: each place its own kind.
    std::vector<MessageArgument> mixed;
    for (int k = 0; k < 9; ++k) mixed.push_back(single[k % 10]);
    sets.push_back(mixed);
    return sets;
}

std::string Shown(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        char hex[8];
        snprintf(hex, sizeof hex, "\\x%02X", c);
        text += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : std::string(hex);
    }
    return text.size() > 200 ? text.substr(0, 200) + "..." : text;
}

class LineBytes : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char folder[] = "/tmp/kronset-lines-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        LocaleRoot = folder;
        WriteCatalogue("xx", OddTranslations);
        std::vector<std::pair<std::string, std::string>> many;
        for (int k = 0; k < 24; ++k)
            many.push_back({"Text " + std::to_string(k) + " %1", "T" + std::to_string(k) + " \u00fc%1"});
        WriteCatalogue("yy", many);
    }
    static void TearDownTestSuite() {
        if (!LocaleRoot.empty()) { EXPECT_EQ(system(("rm -rf " + LocaleRoot).c_str()), 0); }
        UseLanguage({nullptr, nullptr});
    }
};

TEST_F(LineBytes, KeptTemplatesGiveTheBytesOfTheWayThroughUtf8) {
    const std::vector<Language> languages = {
        {nullptr, nullptr},
        {"en", nullptr},
        {"de", nullptr},
        {"xx", LocaleRoot.c_str()},
        {"zz:xx", LocaleRoot.c_str()},
        {"en", nullptr},  // back again: nothing kept from "xx" stays
    };
    const auto sets = ArgumentSets();
    for (const Language& language : languages) {
        UseLanguage(language);
        for (const Text& text : Texts) {
            for (size_t set = 0; set <= sets.size(); ++set) {
                const MessageArgument* arguments = set < sets.size() ? sets[set].data() : nullptr;
                std::string fast, slow;
                HostLineBytes(text.message, text.german, arguments, fast);
                HostLineBytesThroughUtf8(text.message, text.german, arguments, slow);
                EXPECT_EQ(fast, slow) << (language.language ? language.language : "C") << " " << text.german
                                      << " set " << set << ": " << Shown(fast) << " / " << Shown(slow);
            }
        }
    }
}

TEST_F(LineBytes, TheLinesAsShown) {
    const MessageArgument name[] = {{"<100000005>", UntilNul}};
    const MessageArgument high[] = {{"\x81\x0A", 2}};
    struct Case {
        Language language;
        const char* german;
        const MessageArgument* arguments;
        std::string bytes;
    };
    const Case cases[] = {
        {{"de", nullptr}, "Datei %1 okay.", name, "Datei <100000005> okay.\r\n"},
        {{nullptr, nullptr}, "Datei %1 okay.", name, "File <100000005> okay.\r\n"},
        {{"en", nullptr}, "Datei %1 okay.", name, "File <100000005> okay.\r\n"},
        {{"en", nullptr}, "Verzeichnis %1 okay.", high, "Directory \x81\r\n okay.\r\n"},
        // Characters that code page 437 lacks become "?"; the %2 that German has not stays empty.
        {{"xx", LocaleRoot.c_str()}, "Datei %1 okay.", name, "Fil ? <100000005> \x84\xE1\xB0 ok ?.\r\n"},
        {{"xx", LocaleRoot.c_str()},
         "Verzeichnis %1 okay.",
         high,
         "Dir\r\n\x81\r\n\r\r\nok   \x81\r\n %\x81\r\n 100%\r\n"},
    };
    for (const Case& c : cases) {
        UseLanguage(c.language);
        std::string bytes;
        HostLineBytes(Message::FileOkay, c.german, c.arguments, bytes);
        EXPECT_EQ(bytes, c.bytes) << Shown(bytes);
    }
}

// More German texts than are kept at once, in turn, each with its own translation.
TEST_F(LineBytes, ManyTextsInTurn) {
    UseLanguage({"yy", LocaleRoot.c_str()});
    const MessageArgument name[] = {{"<7>", UntilNul}};
    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < 24; ++k) {
            const std::string german = "Text " + std::to_string(k) + " %1";
            std::string bytes;
            HostLineBytes(Message::FileOkay, german.c_str(), name, bytes);
            EXPECT_EQ(bytes, "T" + std::to_string(k) + " \x81<7>\r\n");
        }
    }
}

}  // namespace
