#include "packed_date_time.h"
#include "platform/dos_services.h"

// Time, then date, then time once more: when the hour went back, midnight passed between the
// first two requests, so the date is asked again and paired with the second time.
PackedDateTime CaptureClock() {
    uint8_t hour, minute, second, hundredths;
    DosGetTime(hour, minute, second, hundredths);
    uint16_t year;
    uint8_t month, day, weekday;
    DosGetDate(year, month, day, weekday);
    uint8_t hour2, minute2, second2;
    DosGetTime(hour2, minute2, second2, hundredths);
    if (hour2 < hour) {
        DosGetDate(year, month, day, weekday);
        hour = hour2;
        minute = minute2;
        second = second2;
    }
    DateTimeFields f;
    f.year = year;
    f.month = month;
    f.day = day;
    f.hour = hour;
    f.minute = minute;
    f.second = second;
    return PackDateTime(f);
}
