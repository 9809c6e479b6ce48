// The one clock reading of a run: local time, or SOURCE_DATE_EPOCH (as UTC) for reproducible
// builds, the way mkfs.fat and mtools read it.
#pragma once
#include <time.h>

// False, after a message on standard error, when SOURCE_DATE_EPOCH is set but is not a plain
// decimal number of seconds inside the range of FAT stamps.
bool ReadHostClock(struct tm& clock);
