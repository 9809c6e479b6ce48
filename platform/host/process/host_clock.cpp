#include "host_clock.h"

#include <stdint.h>
#include <stdlib.h>

#include "host_date.h"
#include "host_report.h"

namespace {

// 1980-01-01 00:00:00 and 2107-12-31 23:59:59, UTC.
constexpr uint64_t FirstFatSecond = 315532800u;
constexpr uint64_t LastFatSecond = 4354819199u;

// A plain decimal number, as the reproducible-builds rules write it; a value past the last FAT
// second is counted no further.
bool ParseEpoch(const char* text, uint64_t& seconds) {
    if (*text == 0) return false;
    seconds = 0;
    for (const char* p = text; *p != 0; ++p) {
        if (*p < '0' || *p > '9') return false;
        if (seconds <= LastFatSecond) seconds = seconds * 10 + static_cast<uint64_t>(*p - '0');
    }
    return true;
}

}  // namespace

bool ReadHostClock(const char* date, const char* reference, struct tm& clock) {
    if (date != nullptr) return ParseHostDate(date, clock);
    if (reference != nullptr) return ReadReferenceTime(reference, clock);
    // Empty is unset: build systems often pass the variable on without a value.
    const char* epoch = getenv("SOURCE_DATE_EPOCH");
    if (epoch == nullptr || *epoch == 0) {
        const time_t now = time(nullptr);
        localtime_r(&now, &clock);
        return true;
    }
    uint64_t seconds;
    if (!ParseEpoch(epoch, seconds)) {
        HostReport("SOURCE_DATE_EPOCH must be a decimal number of seconds since 1970-01-01 00:00:00 UTC: %s",
                   epoch);
        return false;
    }
    // What a FAT stamp cannot hold is held at its nearest end, as --reference holds it.
    if (seconds < FirstFatSecond) {
        HostReport(
            "SOURCE_DATE_EPOCH=%s lies before 1980, where FAT stamps begin: 1980-01-01 00:00:00 is used",
            epoch);
        seconds = FirstFatSecond;
    } else if (seconds > LastFatSecond) {
        HostReport("SOURCE_DATE_EPOCH=%s lies after 2107, where FAT stamps end: 2107-12-31 23:59:58 is used",
                   epoch);
        seconds = LastFatSecond;
    }
    const time_t t = static_cast<time_t>(seconds);
    gmtime_r(&t, &clock);
    return true;
}
