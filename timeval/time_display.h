// The /i line: "Datum=D.M.YYYY, Uhrzeit=hh:mm:ss".
#pragma once
#include <stdint.h>

#include "packed_date_time.h"

struct TwoChars {
    char text[2];
};

// 0 to 99 as two decimal characters, with a leading zero.
TwoChars TwoDigitText(uint16_t value);
void ShowTime(PackedDateTime value);
