// The DOS and FAT packed date and time and its six-field unpacked form: the one codec of the
// program (timeval/ builds on it) and of the Linux DOS layer, which reads and sets host times.
//
// Only <stdint.h> may be included: the core also compiles for 16-bit real mode.
#pragma once
#include <stdint.h>

// High word the date (year - 1980, month, day), low word the time (hour, minute, second / 2).
typedef uint32_t PackedDateTime;

struct DateTimeFields {
    uint16_t year;
    uint16_t month;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
};

inline uint16_t DateWord(PackedDateTime value) { return static_cast<uint16_t>(value >> 16); }
inline uint16_t TimeWord(PackedDateTime value) { return static_cast<uint16_t>(value); }

// Fields are joined by addition in 16-bit arithmetic, not masked: a field too large for its bits
// carries into the one above, and whatever passes bit 15 of a word is lost.
inline PackedDateTime PackDateTime(const DateTimeFields& f) {
    uint16_t date = static_cast<uint16_t>(static_cast<uint16_t>(f.year - 1980u) << 9);
    date = static_cast<uint16_t>(date + static_cast<uint16_t>(f.month << 5));
    date = static_cast<uint16_t>(date + f.day);
    uint16_t time = static_cast<uint16_t>(f.hour << 11);
    time = static_cast<uint16_t>(time + static_cast<uint16_t>(f.minute << 5));
    time = static_cast<uint16_t>(time + f.second / 2u);
    return (static_cast<PackedDateTime>(date) << 16) | time;
}

inline DateTimeFields UnpackDateTime(PackedDateTime value) {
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
