// Readable forms of the time values for test assertions.
#pragma once
#include <stdio.h>

#include <string>

#include "timeval/packed_date_time.h"

// "D.M.YYYY hh:mm:ss" with every field printed as it is, in range or not.
inline std::string FieldsText(const DateTimeFields& f) {
    char text[64];
    snprintf(text, sizeof text, "%u.%u.%u %02u:%02u:%02u", f.day, f.month, f.year, f.hour, f.minute,
             f.second);
    return text;
}

inline std::string PackedText(PackedDateTime value) { return FieldsText(UnpackDateTime(value)); }
