// The DOS and FAT packed date and time, and its six-field unpacked form.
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

// The working time of the run: set once from the clock, replaced only by the time options.
extern PackedDateTime WorkTime;

PackedDateTime PackDateTime(const DateTimeFields& fields);
DateTimeFields UnpackDateTime(PackedDateTime value);
bool IsValidDateTime(const DateTimeFields& fields);
PackedDateTime CaptureClock();
