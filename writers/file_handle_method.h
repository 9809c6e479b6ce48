// Stamping a file through DOS's own file services: open, set time, close.
#pragma once
#include <stdint.h>

#include "timeval/packed_date_time.h"

// Room for the directory part of the target text in the path that is opened (67 + 12 = 79).
constexpr uint16_t HandleDirectoryPartMax = 67;

// Length of the directory part of a path: up to and including its last "\", "/" or ":", 0 when
// it has none.
uint16_t DirectoryPartLength(const char* text);

// Opens the directory part of `targetName` (up to its last "\", ":" or "/") followed by the found
// name, sets `stamp` through the handle and closes it. True when the stamp was set and the close
// succeeded. A failed open (or a directory part too long to open) leaves LastError alone; a failed
// set-time leaves its DOS error code; a failed close after it leaves 0.
bool SetFileTimeByHandle(const char* targetName, const char* foundName, uint8_t foundLength,
                         PackedDateTime stamp);
