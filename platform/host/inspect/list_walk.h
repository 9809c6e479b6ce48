// --list: the program's targets are searched by the host's own services, as a run searches them
// (--recursive: every directory below too), and each match is shown as a row (list_rows.h)
// instead of being stamped. Options in the command tail (checked before, as the run checks them)
// are passed over (with the value that follows one written alone); a target without a match gets
// the run's not-found line.
#pragma once
#include <stddef.h>

// Lists the targets of `tail` (the command tail: arguments apart by NUL bytes) and ends the run:
// exit status 0, or 1 when a line reported an error.
[[noreturn]] void ListTargets(const char* tail, size_t length, bool recursive, bool json);
