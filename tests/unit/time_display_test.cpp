// The /i line: day, month and year without fill, the time of day in two-digit fields, every field
// shown as it unpacks, in range or not.
#include <gtest/gtest.h>

#include "support/capture.h"
#include "timeval/time_display.h"

namespace {

TEST(ShowTime, Lines) {
    const struct {
        PackedDateTime value;
        const char* line;
    } cases[] = {
        {PackDateTime({2024, 7, 1, 9, 5, 6}), "Datum=1.7.2024, Uhrzeit=09:05:06"},
        {PackDateTime({2107, 12, 31, 23, 59, 58}), "Datum=31.12.2107, Uhrzeit=23:59:58"},
        {0xFFFFFFFFu, "Datum=31.15.2107, Uhrzeit=31:63:62"},
        {0, "Datum=0.0.1980, Uhrzeit=00:00:00"},
        {PackDateTime({2024, 3, 15, 25, 70, 44}), "Datum=15.3.2024, Uhrzeit=26:06:44"},
    };
    for (const auto& c : cases) {
        ResetFake();
        const PackedDateTime value = c.value;
        const Captured run = Capture([&] { ShowTime(value); });
        EXPECT_EQ(run.exitCode, -1);
        EXPECT_EQ(run.output, std::string(c.line) + "\r\n");
    }
}

TEST(TwoDigitText, LeadingZero) {
    const struct {
        uint16_t value;
        const char* text;
    } cases[] = {{0, "00"}, {7, "07"}, {10, "10"}, {42, "42"}, {63, "63"}, {99, "99"}};
    for (const auto& c : cases) {
        const TwoChars t = TwoDigitText(c.value);
        EXPECT_EQ(std::string(t.text, 2), c.text);
    }
}

}  // namespace
