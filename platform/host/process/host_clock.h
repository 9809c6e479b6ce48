// The one clock reading of a run: the time that --date or --reference gives, else local time, or
// SOURCE_DATE_EPOCH (as UTC) for reproducible builds, the way mkfs.fat and mtools read it.
#pragma once
#include <time.h>

// `date` and `reference` are the values of --date and --reference, or nullptr. False, after a
// message on standard error, when the one given cannot be read, or when SOURCE_DATE_EPOCH is
// taken but is not a plain decimal number of seconds. An empty SOURCE_DATE_EPOCH is unset; one
// before 1980 or after 2107 is held at that end of the FAT stamps, with a note on standard error.
bool ReadHostClock(const char* date, const char* reference, struct tm& clock);
