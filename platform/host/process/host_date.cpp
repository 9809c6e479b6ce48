#include "host_date.h"

#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>

#include "host_report.h"

namespace {

constexpr long FirstYear = 1980;
constexpr long LastYear = 2107;
// More seconds than any FAT stamp is away from the epoch: a longer number is out of range.
constexpr int64_t SecondsBeyond = 100000000000LL;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// From `least` to `most` decimal digits at `p`.
bool Digits(const char*& p, int least, int most, long& value) {
    int n = 0;
    value = 0;
    while (n < most && IsDigit(*p)) {
        value = value * 10 + (*p++ - '0');
        ++n;
    }
    return n >= least;
}

bool Skip(const char*& p, char c) {
    if (*p != c) return false;
    ++p;
    return true;
}

bool IsLeapYear(long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

long DaysIn(long year, long month) {
    static const long Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : Days[month - 1];
}

bool Malformed(const char* when) {
    HostReport("--date wants YYYY-MM-DD, YYYY-MM-DDThh:mm[:ss] (then Z or +hh:mm for another "
               "zone than TZ's) or @SECONDS: %s",
               when);
    return false;
}

bool OutOfRange(const char* when) {
    HostReport("--date: FAT holds local dates from 1980-01-01 to 2107-12-31 only: %s", when);
    return false;
}

bool IsFatYear(const struct tm& t) { return t.tm_year + 1900 >= FirstYear && t.tm_year + 1900 <= LastYear; }

// Seconds since the epoch as local time, inside the years FAT holds.
bool LocalFromSeconds(int64_t seconds, const char* when, struct tm& local) {
    if (seconds <= -SecondsBeyond || seconds >= SecondsBeyond) return OutOfRange(when);
    const time_t t = static_cast<time_t>(seconds);
    struct tm converted;
    if (localtime_r(&t, &converted) == nullptr || !IsFatYear(converted)) return OutOfRange(when);
    local = converted;
    return true;
}

// "@SECONDS", with a sign and a fraction as touch takes them; the fraction is dropped (towards
// the past, as the vfat driver drops what the stamp cannot hold).
bool FromEpochSeconds(const char* when, struct tm& local) {
    const char* p = when + 1;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (!IsDigit(*p)) return Malformed(when);
    int64_t seconds = 0;
    for (; IsDigit(*p); ++p)
        if (seconds < SecondsBeyond) seconds = seconds * 10 + (*p - '0');
    bool fraction = false;
    if (*p == '.' || *p == ',') {
        ++p;
        if (!IsDigit(*p)) return Malformed(when);
        for (; IsDigit(*p); ++p) fraction = fraction || *p != '0';
    }
    if (*p != 0) return Malformed(when);
    if (negative) seconds = -seconds - (fraction ? 1 : 0);
    return LocalFromSeconds(seconds, when, local);
}

// "Z", "+hh", "+hhmm" or "+hh:mm" (or "-"): the zone's offset east of UTC in seconds.
bool ReadZone(const char*& p, bool& zoned, long& offset) {
    zoned = false;
    offset = 0;
    if (Skip(p, 'Z') || Skip(p, 'z')) {
        zoned = true;
        return true;
    }
    if (*p != '+' && *p != '-') return true;
    const long sign = *p++ == '-' ? -1 : 1;
    long hours, minutes = 0;
    if (!Digits(p, 2, 2, hours)) return false;
    const bool colon = Skip(p, ':');
    if ((colon || IsDigit(*p)) && !Digits(p, 2, 2, minutes)) return false;
    if (hours > 23 || minutes > 59) return false;
    zoned = true;
    offset = sign * (hours * 3600 + minutes * 60);
    return true;
}

}  // namespace

bool ParseHostDate(const char* when, struct tm& local) {
    if (when[0] == '@') return FromEpochSeconds(when, local);
    const char* p = when;
    long year, month, day, hour = 0, minute = 0, second = 0;
    if (!Digits(p, 4, 4, year) || !Skip(p, '-') || !Digits(p, 1, 2, month) || !Skip(p, '-') ||
        !Digits(p, 1, 2, day))
        return Malformed(when);
    bool zoned = false;
    long offset = 0;
    if (Skip(p, 'T') || Skip(p, 't') || Skip(p, ' ')) {
        if (!Digits(p, 1, 2, hour) || !Skip(p, ':') || !Digits(p, 1, 2, minute)) return Malformed(when);
        if (Skip(p, ':')) {
            if (!Digits(p, 1, 2, second)) return Malformed(when);
            if (Skip(p, '.') || Skip(p, ',')) {
                if (!IsDigit(*p)) return Malformed(when);
                while (IsDigit(*p)) ++p;  // below the two seconds a stamp can tell apart
            }
        }
        if (!ReadZone(p, zoned, offset)) return Malformed(when);
    }
    if (*p != 0) return Malformed(when);
    if (month < 1 || month > 12 || day < 1 || day > DaysIn(year, month) || hour > 23 || minute > 59 ||
        second > 59) {
        HostReport("--date: no such date or time: %s", when);
        return false;
    }
    struct tm t;
    memset(&t, 0, sizeof t);
    t.tm_year = static_cast<int>(year - 1900);
    t.tm_mon = static_cast<int>(month - 1);
    t.tm_mday = static_cast<int>(day);
    t.tm_hour = static_cast<int>(hour);
    t.tm_min = static_cast<int>(minute);
    t.tm_sec = static_cast<int>(second);
    // timegm reads the fields as UTC: for a zone that gives the instant, else the weekday.
    struct tm copy = t;
    const int64_t seconds = static_cast<int64_t>(timegm(&copy));
    if (zoned) return LocalFromSeconds(seconds - offset, when, local);
    if (year < FirstYear || year > LastYear) return OutOfRange(when);
    t.tm_wday = copy.tm_wday;
    t.tm_yday = copy.tm_yday;
    t.tm_isdst = -1;
    local = t;
    return true;
}

bool ReadReferenceTime(const char* path, struct tm& local) {
    struct stat st;
    if (stat(path, &st) != 0) {
        HostReport("--reference: %s: %s", path, strerror(errno));
        return false;
    }
    const time_t t = st.st_mtim.tv_sec;
    struct tm converted;
    const bool known = localtime_r(&t, &converted) != nullptr;
    if (known && IsFatYear(converted)) {
        local = converted;
        return true;
    }
    // What the stamp cannot hold is held at its nearest end.
    memset(&local, 0, sizeof local);
    if (known ? converted.tm_year + 1900 < FirstYear : t < 0) {
        local.tm_year = static_cast<int>(FirstYear - 1900);
        local.tm_mday = 1;
        local.tm_wday = 2;  // a Tuesday
    } else {
        local.tm_year = static_cast<int>(LastYear - 1900);
        local.tm_mon = 11;
        local.tm_mday = 31;
        local.tm_hour = 23;
        local.tm_min = 59;
        local.tm_sec = 58;
        local.tm_wday = 6;  // a Saturday
        local.tm_yday = 364;
    }
    return true;
}
