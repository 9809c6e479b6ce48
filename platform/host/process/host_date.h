// Times as Linux users give them to touch: --date WHEN and --reference FILE, each read into the
// local date and time that the run starts from.
#pragma once
#include <time.h>

// WHEN is an ISO 8601 date ("2024-12-24"), a date and time ("2024-12-24T10:20:30",
// "2024-12-24 10:20", seconds with a fraction, then optionally "Z" or an offset such as "+01:00"),
// or "@SECONDS" since the epoch. Forms with a zone or "@" are turned into local time by TZ, as
// touch turns them. False, after a message on standard error, for another form, a date that does
// not exist, or a local time FAT cannot hold (before 1980, after 2107).
bool ParseHostDate(const char* when, struct tm& local);

// The modification time of the host file `path` (links followed, as touch -r follows them) in
// local time, as the vfat driver stores it: seconds down to even (the packing does that), a time
// before 1980 as 1980-01-01 00:00:00, one after 2107 as 2107-12-31 23:59:58. False, after a
// message on standard error, when the file cannot be read.
bool ReadReferenceTime(const char* path, struct tm& local);
