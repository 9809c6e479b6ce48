// The packed DOS date and time: the exact arithmetic of both conversions, the range test and the
// clock capture.
#include <gtest/gtest.h>

#include "support/capture.h"
#include "support/fields_text.h"
#include "timeval/packed_date_time.h"

namespace {

struct PackCase {
    DateTimeFields fields;
    uint32_t packed;
    const char* what;
};

// Fields out of range carry upwards by addition; bits past bit 15 of a word are lost.
const PackCase PackCases[] = {
    {{2000, 1, 1, 0, 0, 0}, 0x28210000u, "1.1.2000"},
    {{2024, 3, 15, 14, 30, 45}, 0x586F73D6u, "odd second dropped"},
    {{1980, 1, 1, 23, 59, 59}, 0x0021BF7Du, "last second of a day"},
    {{2107, 12, 31, 23, 59, 58}, 0xFF9FBF7Du, "last valid value"},
    {{1980, 0, 0, 0, 0, 0}, 0x00000000u, "all zero"},
    {{2108, 1, 1, 0, 0, 0}, 0x00210000u, "2108 folds to 1980"},
    {{1979, 1, 1, 0, 0, 0}, 0xFE210000u, "1979 folds to 2107"},
    {{1970, 1, 1, 0, 0, 0}, 0xEC210000u, "1970 folds to 2098"},
    {{2000, 16, 1, 0, 0, 0}, 0x2A010000u, "month 16 carries into the year"},
    {{2000, 1, 32, 0, 0, 0}, 0x28400000u, "day 32 carries into the month"},
    {{2024, 3, 15, 1, 64, 0}, 0x586F1000u, "minute 64 carries into the hour"},
    {{2024, 3, 15, 12, 30, 99}, 0x586F63F1u, "second 99 carries into the minute"},
    {{2024, 3, 15, 12, 63, 64}, 0x586F6800u, "second carries on into the hour"},
    {{2024, 3, 15, 32, 0, 0}, 0x586F0000u, "hour 32 packs as hour 0"},
    {{2024, 3, 15, 31, 63, 64}, 0x586F0000u, "no carry from the time into the date"},
    {{2024, 3, 15, 99, 99, 99}, 0x586F2491u, "every field too large"},
};

TEST(PackDateTime, ExactArithmetic) {
    for (const PackCase& c : PackCases)
        EXPECT_EQ(PackDateTime(c.fields), c.packed) << c.what << ": " << FieldsText(c.fields);
}

TEST(PackDateTime, EveryYearFoldsModulo128) {
    const struct {
        uint16_t year;
        uint16_t readBack;
    } cases[] = {{2108, 1980}, {1979, 2107}, {1970, 2098},  {1900, 2028},
                 {0, 2048},    {9999, 2063}, {65535, 2047}, {2107, 2107}};
    for (const auto& c : cases) {
        const DateTimeFields f{c.year, 6, 15, 12, 0, 0};
        EXPECT_EQ(UnpackDateTime(PackDateTime(f)).year, c.readBack) << "year " << c.year;
    }
}

TEST(UnpackDateTime, ExtremeValues) {
    EXPECT_EQ(FieldsText(UnpackDateTime(0)), "0.0.1980 00:00:00");
    EXPECT_EQ(FieldsText(UnpackDateTime(0xFFFFFFFFu)), "31.15.2107 31:63:62");
    EXPECT_EQ(FieldsText(UnpackDateTime(0x586F73D6u)), "15.3.2024 14:30:44");
}

// The two words are independent, so every date word is swept against a spread of time words and
// every time word against a spread of date words; a prime stride then crosses the whole range.
TEST(PackDateTime, EveryPackedValueRoundTrips) {
    const uint16_t spread[] = {0x0000, 0x0001, 0x001F, 0x0020, 0x07E0, 0x0800, 0x5A5A,
                               0x8000, 0xA5A5, 0xBF7D, 0xF800, 0xFFE0, 0xFFFE, 0xFFFF};
    uint32_t failures = 0;
    for (uint32_t word = 0; word <= 0xFFFF; ++word) {
        for (uint16_t other : spread) {
            const uint32_t dateSweep = (word << 16) | other;
            const uint32_t timeSweep = (static_cast<uint32_t>(other) << 16) | word;
            if (PackDateTime(UnpackDateTime(dateSweep)) != dateSweep && failures++ < 5)
                ADD_FAILURE() << std::hex << dateSweep;
            if (PackDateTime(UnpackDateTime(timeSweep)) != timeSweep && failures++ < 5)
                ADD_FAILURE() << std::hex << timeSweep;
        }
    }
    for (uint64_t value = 0; value <= 0xFFFFFFFFu; value += 4093) {
        const uint32_t p = static_cast<uint32_t>(value);
        if (PackDateTime(UnpackDateTime(p)) != p && failures++ < 5) ADD_FAILURE() << std::hex << p;
    }
    EXPECT_EQ(failures, 0u);
}

TEST(PackDateTime, ValidFieldsRoundTrip) {
    uint32_t failures = 0;
    for (uint16_t year = 1980; year <= 2107; ++year)
        for (uint16_t month = 1; month <= 12; ++month)
            for (uint16_t day = 1; day <= 31; ++day) {
                const DateTimeFields f{year, month, day, 23, 59, 58};
                if (FieldsText(UnpackDateTime(PackDateTime(f))) != FieldsText(f) && failures++ < 5)
                    ADD_FAILURE() << FieldsText(f);
            }
    for (uint16_t hour = 0; hour < 24; ++hour)
        for (uint16_t minute = 0; minute < 60; ++minute)
            for (uint16_t second = 0; second < 60; ++second) {
                const DateTimeFields f{2024, 2, 29, hour, minute, second};
                DateTimeFields expected = f;
                expected.second = static_cast<uint16_t>(second & ~1u);  // odd comes back one lower
                if (FieldsText(UnpackDateTime(PackDateTime(f))) != FieldsText(expected) && failures++ < 5)
                    ADD_FAILURE() << FieldsText(f);
            }
    EXPECT_EQ(failures, 0u);
}

TEST(IsValidDateTime, AcceptsAndRefuses) {
    const struct {
        DateTimeFields f;
        bool valid;
    } cases[] = {
        {{2023, 2, 31, 0, 0, 0}, true},  // day not compared with the month's length
        {{2023, 4, 31, 0, 0, 0}, true},     {{2023, 2, 29, 0, 0, 0}, true},
        {{2024, 1, 1, 23, 59, 59}, true},  // odd second passes
        {{0, 12, 31, 12, 0, 0}, true},     // the year is not looked at
        {{1979, 12, 31, 12, 0, 0}, true},   {{2108, 12, 31, 12, 0, 0}, true},
        {{65535, 12, 31, 12, 0, 0}, true},  {{2024, 1, 0, 0, 0, 0}, false},
        {{2024, 1, 32, 0, 0, 0}, false},    {{2024, 0, 1, 0, 0, 0}, false},
        {{2024, 13, 1, 0, 0, 0}, false},    {{2024, 1, 1, 24, 0, 0}, false},
        {{2024, 1, 1, 0, 60, 0}, false},    {{2024, 1, 1, 0, 0, 60}, false},
        {{1970, 13, 1, 0, 0, 0}, false},    {{2200, 1, 1, 0, 0, 60}, false},
        {{2024, 65535, 1, 0, 0, 0}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidDateTime(c.f), c.valid) << FieldsText(c.f);
}

TEST(CaptureClock, PacksTheClockWithAnEvenSecond) {
    ResetFake();
    Fake().year = 2024;
    Fake().month = 3;
    Fake().day = 15;
    Fake().hour = 14;
    Fake().minute = 30;
    Fake().second = 45;  // the fake answers 99 hundredths: 14:30:45.99
    EXPECT_EQ(CaptureClock(), 0x586F73D6u);
    EXPECT_GT(Fake().clockReads, 0);
}

}  // namespace
