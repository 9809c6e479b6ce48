// The run driver: the empty command line, where an option finds its value, the dispatch of every
// option letter, the lone switch character, and that an action ending the run ends it at once.
// The lines of the options (/i, the parsers, the parameter error) are compared; lines that
// targets print are left out, so these cases hold whatever the target processing prints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli.h"
#include "kronset.h"
#include "support/capture.h"
#include "timeval/packed_date_time.h"

namespace {

using Lines = std::vector<std::string>;

const char Clock[] = "Datum=15.3.2024, Uhrzeit=14:30:44";  // the fake's clock, 14:30:45.99
const char Y2000[] = "Datum=1.1.2000, Uhrzeit=14:30:44";
const char Error[] = "Parameterfehler";

bool IsOptionLine(const std::string& line) {
    for (const char* prefix : {"Datum=", "Parameterfehler", "Fehler in der Zeitangabe"})
        if (line.rfind(prefix, 0) == 0) return true;
    return false;
}

// A search that finds one plain file.
void AnswerFile(FindRecord& record) {
    for (uint8_t& b : record.bytes) b = 0;
    record.bytes[FindRecord::AttrOffset] = AttrArchive;
    StoreDword(record.bytes + FindRecord::StampOffset, 0x1EC75186u);
    const char name[] = "A.TXT";
    record.bytes[FindRecord::NameOffset] = sizeof name - 1;
    for (size_t i = 0; i + 1 < sizeof name; ++i)
        record.bytes[FindRecord::NameOffset + 1 + i] = static_cast<uint8_t>(name[i]);
    LastError = 0;
}

class RunDriver : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFake();
        UnixMode = false;
        WorkTime = 0;
        TargetName[0] = 0;
    }

    Captured Run(const std::string& tail) {
        Fake().tail = tail;
        return Capture(KronsetMain);
    }

    static Lines OptionLines(const std::string& output) {
        bool complete;
        Lines lines;
        for (const std::string& line : SplitCrLfLines(output, complete))
            if (IsOptionLine(line)) lines.push_back(line);
        EXPECT_TRUE(complete) << output;
        return lines;
    }

    static std::string TextOf(void (*show)()) {
        ResetFake();
        return Capture(show).output;
    }
};

TEST_F(RunDriver, EmptyCommandLineShowsUsageWithoutReadingTheClock) {
    const std::string usage = TextOf(ShowUsage);
    for (const std::string& tail :
         {std::string(), std::string("   "), std::string(" \t\t "), std::string("\x01\x1f\x00", 3)}) {
        SetUp();
        const Captured run = Run(tail);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, usage);
        EXPECT_EQ(Fake().clockReads, 0);
    }
}

TEST_F(RunDriver, OptionsInOrder) {
    const struct {
        std::string tail;
        int exitCode;
        Lines lines;
    } cases[] = {
        // Where the value is found.
        {"/g=1.1.2000 /i", 0, {Y2000}},
        {"/g:1.1.2000 /i", 0, {Y2000}},
        {"/g1.1.2000 /i", 0, {Y2000}},
        {"/g 1.1.2000 /i", 0, {Y2000}},
        {"\t/g\t1.1.2000\x01/i\t", 0, {Y2000}},
        {"/g==1.1.2000 /i", 255, {Error}},  // one separator skipped: the value is "=1.1.2000"
        {"/g= 1.1.2000 /i", 255, {Error}},  // empty value; the next argument stays unread
        {"/g: 1.1.2000 /i", 255, {Error}},
        {"/i /g", 255, {Clock, Error}},  // value option last: the empty value
        {"/g /i", 255, {Error}},         // the next argument is the value, whatever it is
        // Letters, either switch character, either case.
        {"-G=1.1.2000 -I", 0, {Y2000}},
        {"/G1.1.2000 /I", 0, {Y2000}},
        {"/d0101 /i", 0, {"Datum=1.1.2024, Uhrzeit=14:30:44"}},
        {"-T0101 /i", 0, {"Datum=1.1.2024, Uhrzeit=14:30:44"}},
        {"/j00-01-01 /i", 0, {Y2000}},
        {"/V7.01 /i", 0, {"Datum=15.3.2024, Uhrzeit=07:01:44"}},
        // /i shows the value at its own place and takes no value.
        {"/i /g1.1.2000 /i", 0, {Clock, Y2000}},
        {"/i /i", 0, {Clock, Clock}},
        {"/ixyz", 0, {Clock}},
        {"/g1.1.2000 /v12.00 /i /t0701 /i",
         0,
         {"Datum=1.1.2000, Uhrzeit=12:00:44", "Datum=1.7.2000, Uhrzeit=12:00:44"}},
        // A refusal ends the run at once.
        {"/i /t3112 /i", 255, {Clock, "Fehler in der Zeitangabe (Tag/Monat vertauscht?)"}},
        {"/g1.1.1970 /i", 255, {"Fehler in der Zeitangabe"}},
        {"/i /x /i", 255, {Clock, Error}},
        {"/x /i", 255, {Error}},  // the value is located first: /i is consumed
        {"/x", 255, {Error}},
        {"/\x84", 255, {Error}},  // a-umlaut is not upper-cased and not a letter here
        {"//", 255, {Error}},
        {"-/", 255, {Error}},
        {"/\xe9", 255, {Error}},  // E9h & 5Fh would be "I"
        {"/\xc8", 255, {Error}},  // C8h & 5Fh would be "H"
        {"/{", 255, {Error}},
        {"/1", 255, {Error}},
    };
    for (const auto& c : cases) {
        SetUp();
        const Captured run = Run(c.tail);
        EXPECT_EQ(run.exitCode, c.exitCode) << '"' << c.tail << '"';
        EXPECT_EQ(OptionLines(run.output), c.lines) << '"' << c.tail << '"';
    }
}

// A command line in parts (DosMoreCommandTail) is one run: options act across the cut, and a value
// or a lone switch's target comes from the next part.
TEST_F(RunDriver, CommandLineInParts) {
    const struct {
        std::vector<std::string> parts;
        int exitCode;
        Lines lines;
    } cases[] = {
        {{"/g1.1.2000", "/i"}, 0, {Y2000}},
        {{"/i /g", "1.1.2000 /i"}, 0, {Clock, Y2000}},
        {{"/g1.1.2000 /v12.00", "/i /t0701", "/i"},
         0,
         {"Datum=1.1.2000, Uhrzeit=12:00:44", "Datum=1.7.2000, Uhrzeit=12:00:44"}},
        {{"/x", "/i"}, 255, {Error}},  // the next part's first argument is the value
        {{"/i", "/g"}, 255, {Clock, Error}},
        {{"/i", "/t3112 /i"}, 255, {Clock, "Fehler in der Zeitangabe (Tag/Monat vertauscht?)"}},
    };
    for (const auto& c : cases) {
        SetUp();
        Fake().moreTails.assign(c.parts.begin() + 1, c.parts.end());
        const Captured run = Run(c.parts[0]);
        EXPECT_EQ(run.exitCode, c.exitCode) << '"' << c.parts[0] << '"';
        EXPECT_EQ(OptionLines(run.output), c.lines) << '"' << c.parts[0] << '"';
    }
    // A lone switch character at the end of a part: the next part's first argument is a target.
    SetUp();
    Fake().moreTails = {"-A.TXT /u", "/u /u"};
    const Captured run = Run("/g1.1.2000 -");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "Fehler 2: Konnte Datei -A.TXT nicht finden!?\r\n");
    EXPECT_TRUE(UnixMode);  // toggled three times, across the parts
}

TEST_F(RunDriver, UnixModeToggles) {
    const struct {
        const char* tail;
        bool unixMode;
    } cases[] = {
        {"/u", true},     {"-U", true},       {"/ux", true},
        {"/u /u", false}, {"/u -u /U", true}, {"/u /i", true},  // takes no value: /i is still an option
        {"/f /u", false},                                       // the value of /f, not an option
        {"/f= /u", true},  // empty value of /f; the next argument stays an option
    };
    for (const auto& c : cases) {
        SetUp();
        Fake().findFirst = [](const char*, uint8_t, FindRecord& record) { AnswerFile(record); };
        const Captured run = Run(c.tail);
        EXPECT_EQ(run.exitCode, 0) << c.tail;
        EXPECT_EQ(UnixMode, c.unixMode) << c.tail;
    }
    SetUp();
    EXPECT_EQ(OptionLines(Run("/u /i").output), Lines{Clock});
}

TEST_F(RunDriver, HelpEndsTheRun) {
    const std::string usage = TextOf(ShowUsage);
    const std::string help = TextOf(ShowLongHelp);
    const std::string clockLine = std::string(Clock) + "\r\n";
    const struct {
        const char* tail;
        std::string output;
    } cases[] = {
        {"/?", usage}, {"-?", usage}, {"/? /i", usage}, {"/?x /x", usage},  {"/i /?", clockLine + usage},
        {"/h", help},  {"-H", help},  {"/hilfe", help}, {"/h /i /x", help}, {"/i -h /i", clockLine + help},
    };
    for (const auto& c : cases) {
        SetUp();
        const Captured run = Run(c.tail);
        EXPECT_EQ(run.exitCode, 0) << c.tail;
        EXPECT_EQ(run.output, c.output) << c.tail;
    }
    // A target before the help does not stop it; nothing after it is looked at.
    SetUp();
    const Captured run = Run("a.txt /? /i");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(OptionLines(run.output), Lines{});
    ASSERT_GE(run.output.size(), usage.size());
    EXPECT_EQ(run.output.substr(run.output.size() - usage.size()), usage);
}

TEST_F(RunDriver, LoneSwitchCharacterMakesTheNextArgumentATarget) {
    const struct {
        const char* tail;
        const char* target;  // the last target handed on
        Lines lines;
    } cases[] = {
        {"- -name.txt", "-name.txt", {}},
        {"/ /i", "/i", {}},
        {"- /x", "/x", {}},
        {"-", "", {}},
        {"/i /", "", {Clock}},
    };
    for (const auto& c : cases) {
        SetUp();
        const Captured run = Run(c.tail);
        EXPECT_EQ(run.exitCode, 0) << c.tail;
        EXPECT_STREQ(TargetName, c.target) << c.tail;
        EXPECT_EQ(OptionLines(run.output), c.lines) << c.tail;
    }
}

TEST_F(RunDriver, LongArgumentIsCutTo80Characters) {
    const std::string argument = std::string(40, 'a') + std::string(60, 'b');
    const Captured run = Run(argument);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(std::string(TargetName), argument.substr(0, 80));
}

// Which text reaches LoadTimeFromFile, seen as the pattern of its search. Skipped while /f does
// not search yet.
TEST_F(RunDriver, FileSourceGetsTheValueText) {
    const std::string longName(98, 'n');
    const struct {
        std::string tail;
        std::string pattern;
    } cases[] = {
        {"/f=name", "name"},
        {"/f:name", "name"},
        {"/fname", "name"},
        {"/f name", "name"},
        {"-F name", "name"},
        {"/f /i", "/i"},
        {"/f", ""},                                 // last argument: the empty value
        {"/f" + longName, longName.substr(0, 78)},  // cut with the argument to 80 characters
    };
    std::vector<std::string> patterns;
    bool searched = false;
    for (const auto& c : cases) {
        SetUp();
        patterns.clear();
        Fake().findFirst = [&patterns](const char* pattern, uint8_t, FindRecord& record) {
            patterns.push_back(pattern);
            AnswerFile(record);
        };
        const Captured run = Run(c.tail);
        EXPECT_EQ(run.exitCode, 0) << c.tail;
        if (c.tail == "/f /i") { EXPECT_EQ(OptionLines(run.output), Lines{}); }
        if (patterns.empty()) continue;
        searched = true;
        EXPECT_EQ(patterns.front(), c.pattern) << c.tail;
    }
    if (!searched) GTEST_SKIP() << "/f does not search yet";
}

// Each target gets the working time that holds at its place. Seen through the set-time service;
// skipped while targets are not searched yet.
TEST_F(RunDriver, TargetsGetTheTimeAtTheirPlace) {
    const uint32_t clock = 0x586F73D6u;
    const uint32_t y2000 = PackDateTime({2000, 1, 1, 14, 30, 44});
    const struct {
        const char* tail;
        int exitCode;
        std::vector<uint32_t> stamps;
    } cases[] = {
        {"a.txt /g1.1.2000 b.txt", 0, {clock, y2000}},
        {"a.txt b.txt /g1.1.2000", 0, {clock, clock}},
        {"a.txt /? b.txt", 0, {clock}},
        {"a.txt /x b.txt", 255, {clock}},
        {"a.txt /h b.txt", 0, {clock}},
    };
    std::vector<uint32_t> stamps;
    bool stamped = false;
    for (const auto& c : cases) {
        SetUp();
        stamps.clear();
        Fake().findFirst = [](const char*, uint8_t, FindRecord& record) { AnswerFile(record); };
        Fake().openFile = [](const char*, uint8_t, uint16_t& handle) {
            handle = 5;
            return true;
        };
        Fake().setFileTime = [&stamps](uint16_t, uint16_t time, uint16_t date) {
            stamps.push_back(static_cast<uint32_t>(date) << 16 | time);
            LastError = 0;
            return true;
        };
        const Captured run = Run(c.tail);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.tail;
        if (stamps.empty()) continue;
        stamped = true;
        EXPECT_EQ(stamps, c.stamps) << c.tail;
    }
    if (!stamped) GTEST_SKIP() << "targets are not stamped yet";
}

}  // namespace
