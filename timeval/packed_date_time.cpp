#include "packed_date_time.h"

PackedDateTime WorkTime = 0;

// The day is not compared with the month's length, and the year is not looked at here: the
// parsers that need a year check do it themselves.
bool IsValidDateTime(const DateTimeFields& f) {
    return f.second < 60 && f.minute < 60 && f.hour < 24 && f.day >= 1 && f.day <= 31 && f.month >= 1 &&
           f.month <= 12;
}
