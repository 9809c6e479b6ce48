#include <gtest/gtest.h>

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
        // Not 8.3: too long, two dots, a blank, a trailing dot, a leading dot, non-ASCII.
        {"123456789.txt", ""},
        {"a.b.c", ""},
        {"my file", ""},
        {"name.", ""},
        {".profile", ""},
        {"a.text", ""},
        {"\xc3\xa4.txt", ""},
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
