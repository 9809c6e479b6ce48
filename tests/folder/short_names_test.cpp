#include <gtest/gtest.h>
#include <string.h>

#include <iterator>
#include <random>
#include <set>

#include "platform/host/folder/short_names.h"

TEST(ShortNames, ValidNamesShowUpperCased) {
    const struct {
        const char* host;
        const char* shown;
    } cases[] = {
        {"readme.txt", "README.TXT"},
        {"Makefile", "MAKEFILE"},
        {"A", "A"},
        {"12345678.123", "12345678.123"},
        {"a_b-c~1.$$$", "A_B-C~1.$$$"},
        // Code page 437 characters, upper-cased as DOS does: a-umlaut to 8Eh, e-acute to 90h,
        // a-grave (no upper case in the code page) to "A", sigma (E5h) kept; 8 characters in
        // the code page, though 10 bytes in UTF-8.
        {"\xc3\xa4rger.txt", "\x8eRGER.TXT"},
        {"\xc3\x89LAN.txt", "\x90LAN.TXT"},
        {"\xc3\xa0la.txt", "ALA.TXT"},
        {"\xcf\x83.txt", "\xe5.TXT"},
        {"\xc3\xa4\xc3\xb6rgerli.txt", "\x8e\x99RGERLI.TXT"},
        // Not 8.3: too long, two dots, a blank, a trailing dot, a leading dot, a character
        // outside code page 437 (the euro sign), a byte that is no UTF-8.
        {"123456789.txt", ""},
        {"a.b.c", ""},
        {"my file", ""},
        {"name.", ""},
        {".profile", ""},
        {"a.text", ""},
        {"\xe2\x82\xacuro.txt", ""},
        {"\xc4rger.txt", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ValidShortName(c.host), c.shown) << c.host;
}

TEST(ShortNames, AliasesAreStableAndUnique) {
    // Sorted host names, as a listing hands them over.
    const std::vector<std::string> host = {"A.TXT",          "Long Name.text", "a.txt", "long name 2.text",
                                           "longnamefile.c", "x.y.z"};
    const std::vector<std::string> expected = {"A.TXT",        "LONGNA~1.TEX", "A~1.TXT",
                                               "LONGNA~2.TEX", "LONGNA~1.C",   "XY~1.Z"};
    EXPECT_EQ(AssignShortNames(host), expected);
    EXPECT_EQ(AssignShortNames(host), AssignShortNames(host));
}

TEST(ShortNames, AliasesKeepCodePage437Characters) {
    // Sorted host names: a twin that differs only in case, a name longer than 8.3 with an umlaut,
    // a byte that is no UTF-8, characters outside code page 437 (dropped), a name of nothing but
    // such characters.
    EXPECT_EQ(AssignShortNames({"\xc3\x84RGER.TXT", "\303\234ber alles.txt", "\xc3\xa4rger.txt",
                                "\xc4rger.txt", "\xe2\x82\xac.txt", "\xe2\x82\xacuro.txt"}),
              (std::vector<std::string>{"\x8eRGER.TXT", "\232BERAL~1.TXT", "\x8eRGER~1.TXT", "RGER~1.TXT",
                                        "_~1.TXT", "URO~1.TXT"}));
}

TEST(ShortNames, AliasNeverTakesAValidNameOfTheFolder) {
    // LONGNA~1.TXT exists as a real name: the long name gets the next number.
    EXPECT_EQ(AssignShortNames({"LONGNA~1.TXT", "longname.txt.bak", "longnamefile.txt"}),
              (std::vector<std::string>{"LONGNA~1.TXT", "LONGNA~1.BAK", "LONGNA~2.TXT"}));
}

TEST(ShortNames, ManySimilarNamesGetLinearNumbers) {
    std::vector<std::string> host;
    for (int i = 0; i < 20000; ++i) host.push_back("document number " + std::to_string(100000 + i) + ".text");
    const std::vector<std::string> names = AssignShortNames(host);
    EXPECT_EQ(names.front(), "DOCUME~1.TEX");
    EXPECT_EQ(names[8], "DOCUME~9.TEX");
    EXPECT_EQ(names[9], "DOCUM~10.TEX");
    EXPECT_EQ(names.back(), "DO~20000.TEX");
}

TEST(ShortNames, EveryNameGetsAUniqueValidShortName) {
    // Host names made of pieces that test the rules: twins by case in and out of code page 437,
    // characters it lacks, bytes that are no UTF-8, dots, blanks, a made-up "~1".
    const char* pieces[] = {"a", "A", "\xc3\xa4", "\xc3\x84", "\xe2\x82\xac", "\xc4",
                            ".", " ", "\xcf\x83", "~1",       "txt"};
    std::mt19937 random(19);
    std::set<std::string> unique;
    while (unique.size() < 3000) {
        std::string name;
        for (int k = 1 + static_cast<int>(random() % 6); k > 0; --k)
            name += pieces[random() % std::size(pieces)];
        unique.insert(name);
    }
    const std::vector<std::string> host(unique.begin(), unique.end());
    const std::vector<std::string> names = AssignShortNames(host);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        const size_t dot = name.find('.');
        const std::string base = name.substr(0, dot);
        const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
        EXPECT_TRUE(!base.empty() && base.size() <= 8 && extension.size() <= 3) << host[i] << " -> " << name;
        for (char c : base + extension) {
            const uint8_t b = static_cast<uint8_t>(c);
            EXPECT_TRUE(b >= 0x80 || (b > ' ' && !strchr("\"*+,./:;<=>?[\\]|", c) && !(b >= 'a' && b <= 'z')))
                << host[i] << " -> " << name;
        }
    }
}
