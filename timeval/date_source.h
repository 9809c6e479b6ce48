// /f: the working time taken from the stamp of an existing entry.
#pragma once
#include "packed_date_time.h"

// Stores the stamp of the first entry matching `pattern`, or prints the not-found line and ends
// the run with exit code 255.
void LoadTimeFromFile(const char* pattern, PackedDateTime& workTime);
