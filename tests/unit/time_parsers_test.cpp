// The four parsers of time values: every accepted form, every refusal and its message, and
// the working time left untouched by a refusal.
#include <gtest/gtest.h>

#include "support/capture.h"
#include "support/fields_text.h"
#include "timeval/time_parsers.h"

namespace {

const char Malformed[] = "Parameterfehler";
const char Range[] = "Fehler in der Zeitangabe";
const char Swapped[] = "Fehler in der Zeitangabe (Tag/Monat vertauscht?)";

const PackedDateTime March15 = PackDateTime({2024, 3, 15, 14, 30, 44});
const PackedDateTime June1995 = PackDateTime({1995, 6, 7, 10, 11, 12});
const PackedDateTime Year2105 = PackDateTime({2105, 1, 1, 0, 0, 0});

struct ParserCase {
    PackedDateTime start;
    char option;
    const char* value;
    const char* result;  // "D.M.YYYY hh:mm:ss", or the one line printed before exit code 255
};

const ParserCase Cases[] = {
    {March15, 't', "0701", "1.7.2024 14:30:44"},
    {March15, 't', "07011200", "1.7.2024 12:00:44"},
    {March15, 't', "0701120099", "1.7.2099 12:00:44"},
    {March15, 't', "070112002001", "1.7.2001 12:00:44"},
    {March15, 't', "0701120025.30", "1.7.2025 12:00:30"},
    {March15, 't', "07011200.59", "1.7.2024 12:00:58"},
    {March15, 't', "0701123", "1.7.2024 12:03:44"},
    {March15, 't', "1231", "31.12.2024 14:30:44"},
    {March15, 't', "0229", "29.2.2024 14:30:44"},
    {March15, 't', "123123592107.58", "31.12.2107 23:59:58"},
    {March15, 't', "3112", Swapped},
    {March15, 't', "701", Swapped},
    {March15, 't', "07011260", Swapped},
    {March15, 't', "070112002024.60", Swapped},
    {March15, 't', "070112001970", Swapped},  // would fold to 2098
    {March15, 't', "010100002108", Swapped},  // would fold to 1980
    {March15, 't', "7.01", Malformed},
    {March15, 't', "0701.30", Malformed},
    {March15, 't', "07011", Malformed},
    {March15, 't', "0701120020245", Malformed},
    {March15, 't', "", Malformed},
    {March15, 't', "3112x", Malformed},  // malformed wins over out of range

    {March15, 'g', "7.01", "7.1.2024 14:30:44"},
    {March15, 'g', "7.01.22", "7.1.2022 14:30:44"},
    {March15, 'g', "01.01.2000", "1.1.2000 14:30:44"},
    {March15, 'g', "1.1.", "1.1.2024 14:30:44"},
    {March15, 'g', "0101", "1.1.2024 14:30:44"},
    {March15, 'g', "010199", "1.1.2099 14:30:44"},
    {March15, 'g', "01011999", "1.1.1999 14:30:44"},
    {March15, 'g', "1.1.2", "1.1.2002 14:30:44"},
    {March15, 'g', "31.02", "31.2.2024 14:30:44"},
    {March15, 'g', "1.1.1980", "1.1.1980 14:30:44"},
    {March15, 'g', "31.12.2107", "31.12.2107 14:30:44"},
    {March15, 'g', "1.1.123", Range},  // century 12, year 3
    {March15, 'g', "1.1.1970", Range},
    {March15, 'g', "31.12.1979", Range},
    {March15, 'g', "1.1.2108", Range},
    {March15, 'g', "32.01", Range},
    {March15, 'g', "1.13", Range},
    {March15, 'g', "0.1", Range},
    {March15, 'g', "1..1", Malformed},
    {March15, 'g', "1.1.20.00", Malformed},
    {March15, 'g', "1.1.12345", Malformed},
    {March15, 'g', "1:1", Malformed},
    {March15, 'g', "", Malformed},
    {March15, 'g', "32.13.x", Malformed},

    {March15, 'j', "24-07-01", "1.7.2024 14:30:44"},
    {March15, 'j', "240701", "1.7.2024 14:30:44"},
    {March15, 'j', "24-7-1", "1.7.2024 14:30:44"},
    {March15, 'j', "2407-01", "1.7.2024 14:30:44"},
    {March15, 'j', "2-7-1", "1.7.2002 14:30:44"},
    {March15, 'j', "99-12-31", "31.12.2099 14:30:44"},
    {March15, 'j', "24-13-01", Range},
    {March15, 'j', "202471", Range},  // year 20, month 24, day 71
    {March15, 'j', "2024-07-01", Malformed},
    {March15, 'j', "24--07-01", Malformed},
    {March15, 'j', "24-07-01-", Malformed},
    {March15, 'j', "", Malformed},

    {March15, 'v', "7.01", "15.3.2024 07:01:44"},
    {March15, 'v', "0701", "15.3.2024 07:01:44"},
    {March15, 'v', "7.01.22", "15.3.2024 07:01:22"},
    {March15, 'v', "7.01.23", "15.3.2024 07:01:22"},
    {March15, 'v', "701", "15.3.2024 06:01:44"},  // hour 70
    {March15, 'v', "25.70", "15.3.2024 26:06:44"},
    {March15, 'v', "12.30.99", "15.3.2024 12:31:34"},
    {March15, 'v', "99.99.99", "15.3.2024 04:36:34"},  // no range test at all
    {March15, 'v', "7", Malformed},
    {March15, 'v', "7.", Malformed},
    {March15, 'v', "7.01.", Malformed},
    {March15, 'v', "", Malformed},

    // The century and every field not named come from the working time, not from the clock.
    {June1995, 'g', "1.1.99", "1.1.1999 10:11:12"},
    {June1995, 'g', "1.1.", "1.1.1995 10:11:12"},
    {June1995, 't', "0101", "1.1.1995 10:11:12"},
    {June1995, 'j', "80-01-01", "1.1.1980 10:11:12"},
    {June1995, 'j', "79-12-31", Range},
    {Year2105, 'g', "1.1.07", "1.1.2107 00:00:00"},
    {Year2105, 'g', "1.1.08", Range},
    {Year2105, 't', "0101000008", Swapped},
    {Year2105, 'j', "99-12-31", Range},
};

void (*ParserFor(char option))(const char*, PackedDateTime&) {
    switch (option) {
        case 't': return ParseMonthDayTime;
        case 'g': return ParseGermanDate;
        case 'j': return ParseJapaneseDate;
        default: return ParseClockTime;
    }
}

TEST(TimeParsers, Table) {
    for (const ParserCase& c : Cases) {
        SCOPED_TRACE(std::string("/") + c.option + " \"" + c.value + "\" from " + PackedText(c.start));
        ResetFake();
        PackedDateTime workTime = c.start;
        void (*parse)(const char*, PackedDateTime&) = ParserFor(c.option);
        const char* value = c.value;
        const Captured run = Capture([&] { parse(value, workTime); });
        if (c.result[0] >= '0' && c.result[0] <= '9') {
            EXPECT_EQ(run.exitCode, -1);
            EXPECT_EQ(run.output, "");
            EXPECT_EQ(PackedText(workTime), c.result);
        } else {
            EXPECT_EQ(run.exitCode, 255);
            EXPECT_EQ(run.output, std::string(c.result) + "\r\n");
            EXPECT_EQ(workTime, c.start) << "changed to " << PackedText(workTime);
        }
    }
}

TEST(ReadTwoDigits, TakesOneOrTwoDigitsAndNeverAThird) {
    const struct {
        const char* text;
        uint16_t value;
        int consumed;
    } cases[] = {{"7", 7, 1}, {"07", 7, 2}, {"99", 99, 2}, {"123", 12, 2}, {"9/", 9, 1}, {"9:", 9, 1}};
    for (const auto& c : cases) {
        const char* cursor = c.text;
        EXPECT_EQ(ReadTwoDigits(cursor), c.value) << c.text;
        EXPECT_EQ(cursor - c.text, c.consumed) << c.text;
    }
    // A digit behind the terminating NUL is not read.
    const char cut[] = {'7', 0, '8', 0};
    const char* cursor = cut;
    EXPECT_EQ(ReadTwoDigits(cursor), 7);
    EXPECT_EQ(cursor, cut + 1);
}

TEST(ReadTwoDigits, NoDigitIsAParameterError) {
    for (const char* text : {"", "/", ":", ".", "-", " 1"}) {
        ResetFake();
        const char* cursor = text;
        const Captured run = Capture([&] { ReadTwoDigits(cursor); });
        EXPECT_EQ(run.exitCode, 255) << '"' << text << '"';
        EXPECT_EQ(run.output, "Parameterfehler\r\n") << '"' << text << '"';
    }
}

}  // namespace
