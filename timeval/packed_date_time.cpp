#include "packed_date_time.h"

PackedDateTime WorkTime = 0;

// Fields are joined by addition in 16-bit arithmetic, not masked: a field too large for its bits
// carries into the one above, and whatever passes bit 15 of a word is lost.
PackedDateTime PackDateTime(const DateTimeFields& f) {
    uint16_t date = static_cast<uint16_t>(static_cast<uint16_t>(f.year - 1980u) << 9);
    date = static_cast<uint16_t>(date + static_cast<uint16_t>(f.month << 5));
    date = static_cast<uint16_t>(date + f.day);
    uint16_t time = static_cast<uint16_t>(f.hour << 11);
    time = static_cast<uint16_t>(time + static_cast<uint16_t>(f.minute << 5));
    time = static_cast<uint16_t>(time + f.second / 2u);
    return (static_cast<PackedDateTime>(date) << 16) | time;
}

DateTimeFields UnpackDateTime(PackedDateTime value) {
    const uint16_t date = DateWord(value);
    const uint16_t time = TimeWord(value);
    DateTimeFields f;
    f.year = static_cast<uint16_t>((date >> 9) + 1980u);
    f.month = static_cast<uint16_t>((date >> 5) & 15u);
    f.day = static_cast<uint16_t>(date & 31u);
    f.hour = static_cast<uint16_t>(time >> 11);
    f.minute = static_cast<uint16_t>((time >> 5) & 63u);
    f.second = static_cast<uint16_t>((time & 31u) * 2u);
    return f;
}

// The day is not compared with the month's length, and the year is not looked at here: the
// parsers that need a year check do it themselves.
bool IsValidDateTime(const DateTimeFields& f) {
    return f.second < 60 && f.minute < 60 && f.hour < 24 && f.day >= 1 && f.day <= 31 &&
           f.month >= 1 && f.month <= 12;
}
