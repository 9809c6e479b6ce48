// Stamping a file through DOS's own file services: open, set time, close.
#pragma once
#include <stdint.h>

#include "timeval/packed_date_time.h"

// Room for the directory part of the target text in the path that is opened (67 + 12 = 79).
constexpr uint16_t HandleDirectoryPartMax = 67;

// Length of the directory part of a path: up to and including its last "\", "/" or ":", 0 when
// it has none.
uint16_t DirectoryPartLength(const char* text);

// True when the found name can be joined into a path that names this very entry: no byte below
// 20h, none of "\", "/", ":", "*", "?", and at most one dot, not the first character. DOS never
// writes other names; a damaged or hostile disk can, and such a name would send the open
// elsewhere.
bool IsPlainFoundName(const char* name, uint8_t length);

// True when DOS's open would look the name up as it is: no byte that DOS's upper-casing (its own
// or the country table's) turns into another. A lower-case name ("abc.txt", "\x84LT.TXT") would
// reach its upper-case twin, or nothing.
bool IsKeptByOpen(const char* name, uint8_t length);

// Opens the directory part of `targetName` (up to its last "\", ":" or "/") followed by the found
// name, sets `stamp` through the handle and closes it. True when the stamp was set and the close
// succeeded. A found name that is not plain or not kept by the open is never opened, and a handle
// that is a device is closed untouched: the file then goes to the sector method. A failed open (or a directory part
// too long to open, or such a name) leaves LastError alone; a failed
// set-time leaves its DOS error code; a failed close after it leaves 0.
bool SetFileTimeByHandle(const char* targetName, const char* foundName, uint8_t foundLength,
                         PackedDateTime stamp);
