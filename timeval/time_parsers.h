// The four parsers of time values of /t (/d), /g, /j and /v. Each replaces the fields its text
// names in `workTime` and keeps the rest, or ends the run with exit code 255.
#pragma once
#include <stdint.h>

#include "packed_date_time.h"

// Reads one or two digits and moves the cursor past them; no digit is a parameter error.
uint16_t ReadTwoDigits(const char*& cursor);

void ParseMonthDayTime(const char* text, PackedDateTime& workTime);  // MMDD[hhmm[[CC]YY][.ss]]
void ParseGermanDate(const char* text, PackedDateTime& workTime);    // DD[.]MM[.][[CC]YY]
void ParseJapaneseDate(const char* text, PackedDateTime& workTime);  // YY[-]MM[-]DD
void ParseClockTime(const char* text, PackedDateTime& workTime);     // hh[.]mm[.ss]
