// The DOS and FAT packed date and time (its codec: platform/dos_stamp.h), the working time of
// the run and the clock capture.
#pragma once
#include <stdint.h>

#include "platform/dos_stamp.h"

// The working time of the run: set once from the clock, replaced only by the time options.
extern PackedDateTime WorkTime;

bool IsValidDateTime(const DateTimeFields& fields);
PackedDateTime CaptureClock();
