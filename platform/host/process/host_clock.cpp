#include "host_clock.h"

#include <stdint.h>
#include <stdlib.h>

#include "host_date.h"
#include "host_report.h"

namespace {

// 1980-01-01 00:00:00 and 2107-12-31 23:59:59, UTC.
constexpr uint64_t FirstFatSecond = 315532800u;
constexpr uint64_t LastFatSecond = 4354819199u;

bool ParseEpoch(const char* text, uint64_t& seconds) {
    if (*text == 0) return false;
    seconds = 0;
    for (const char* p = text; *p != 0; ++p) {
        if (*p < '0' || *p > '9') return false;
        seconds = seconds * 10 + static_cast<uint64_t>(*p - '0');
        if (seconds > LastFatSecond) return false;
    }
    return seconds >= FirstFatSecond;
}

}  // namespace

bool ReadHostClock(const char* date, const char* reference, struct tm& clock) {
    if (date != nullptr) return ParseHostDate(date, clock);
    if (reference != nullptr) return ReadReferenceTime(reference, clock);
    const char* epoch = getenv("SOURCE_DATE_EPOCH");
    if (epoch == nullptr) {
        const time_t now = time(nullptr);
        localtime_r(&now, &clock);
        return true;
    }
    uint64_t seconds;
    if (!ParseEpoch(epoch, seconds)) {
        HostReport("SOURCE_DATE_EPOCH must be a decimal number of seconds from %llu "
                   "(1980-01-01) to %llu (2107-12-31): %s",
                   static_cast<unsigned long long>(FirstFatSecond),
                   static_cast<unsigned long long>(LastFatSecond), epoch);
        return false;
    }
    const time_t t = static_cast<time_t>(seconds);
    gmtime_r(&t, &clock);
    return true;
}
