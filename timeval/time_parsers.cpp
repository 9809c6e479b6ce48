#include "time_parsers.h"

#include "output/fatal_errors.h"
#include "output/messages.h"
#include "platform/dos_services.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void RangeError(Message message) {
    ShowMessage(message, nullptr);
    DosExit(255);
}

// A date that the packed form cannot hold would fold into another year and be stamped as if it
// were right, so the date options refuse it along with the other out-of-range fields.
void CheckRange(const DateTimeFields& f, Message message) {
    if (!IsValidDateTime(f) || f.year < 1980 || f.year > 2107) RangeError(message);
}

void SkipOne(const char*& cursor, char separator) {
    if (*cursor == separator) ++cursor;
}

void ExpectEnd(const char* cursor) {
    if (*cursor != 0) ParameterError();
}

}  // namespace

uint16_t ReadTwoDigits(const char*& cursor) {
    if (!IsDigit(cursor[0])) ParameterError();
    uint16_t value = static_cast<uint16_t>(cursor[0] - '0');
    ++cursor;
    if (IsDigit(cursor[0])) {
        value = static_cast<uint16_t>(value * 10 + (cursor[0] - '0'));
        ++cursor;
    }
    return value;
}

void ParseMonthDayTime(const char* text, PackedDateTime& workTime) {
    const char* cursor = text;
    DateTimeFields f = UnpackDateTime(workTime);
    uint16_t century = static_cast<uint16_t>(f.year / 100);
    f.year = static_cast<uint16_t>(f.year % 100);
    f.month = ReadTwoDigits(cursor);
    f.day = ReadTwoDigits(cursor);
    if (*cursor != 0) {
        f.hour = ReadTwoDigits(cursor);
        f.minute = ReadTwoDigits(cursor);
        if (*cursor != 0) {
            if (*cursor != '.') {
                const uint16_t y = ReadTwoDigits(cursor);
                f.year = y;
                if (*cursor != 0 && *cursor != '.') {
                    century = y;
                    f.year = ReadTwoDigits(cursor);
                }
            }
            if (*cursor == '.') {
                ++cursor;
                f.second = ReadTwoDigits(cursor);
            }
            ExpectEnd(cursor);
        }
    }
    f.year = static_cast<uint16_t>(century * 100 + f.year);
    CheckRange(f, Message::TimeErrorSwapped);
    workTime = PackDateTime(f);
}

void ParseGermanDate(const char* text, PackedDateTime& workTime) {
    const char* cursor = text;
    DateTimeFields f = UnpackDateTime(workTime);
    uint16_t century = static_cast<uint16_t>(f.year / 100);
    f.year = static_cast<uint16_t>(f.year % 100);
    f.day = ReadTwoDigits(cursor);
    SkipOne(cursor, '.');
    f.month = ReadTwoDigits(cursor);
    SkipOne(cursor, '.');
    if (*cursor != 0) {
        const uint16_t y = ReadTwoDigits(cursor);
        f.year = y;
        if (*cursor != 0) {
            century = y;
            f.year = ReadTwoDigits(cursor);
        }
    }
    ExpectEnd(cursor);
    f.year = static_cast<uint16_t>(century * 100 + f.year);
    CheckRange(f, Message::TimeError);
    workTime = PackDateTime(f);
}

void ParseJapaneseDate(const char* text, PackedDateTime& workTime) {
    const char* cursor = text;
    DateTimeFields f = UnpackDateTime(workTime);
    const uint16_t y = ReadTwoDigits(cursor);
    f.year = static_cast<uint16_t>(f.year / 100 * 100 + y);
    SkipOne(cursor, '-');
    f.month = ReadTwoDigits(cursor);
    SkipOne(cursor, '-');
    f.day = ReadTwoDigits(cursor);
    ExpectEnd(cursor);
    CheckRange(f, Message::TimeError);
    workTime = PackDateTime(f);
}

// No range test: a version number such as 7.01.22 is written as the time of day, and fields out
// of range pack with their carries.
void ParseClockTime(const char* text, PackedDateTime& workTime) {
    const char* cursor = text;
    DateTimeFields f = UnpackDateTime(workTime);
    f.hour = ReadTwoDigits(cursor);
    SkipOne(cursor, '.');
    f.minute = ReadTwoDigits(cursor);
    if (*cursor == '.') {
        ++cursor;
        f.second = ReadTwoDigits(cursor);
    }
    ExpectEnd(cursor);
    workTime = PackDateTime(f);
}
