// Okay lines that turn into error lines after they were written (a held stamp refused, a failed
// flush of the disks): with --cp437 rewritten in place, in UTF-8 queued for standard error.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

// The error line (UTF-8, no line end) of a shown okay line (UTF-8, no line end) with `code`, in the
// user's language; false for a line that is no okay line. The language layer sets it.
using ErrorLineMaker = bool (*)(const std::string& okayLine, uint8_t code, std::string& errorLine);
void HostSetErrorLineMaker(ErrorLineMaker make);

// UTF-8: the error line of the okay line `bytes` (as the output buffer holds it: names between
// NUL bytes, the rest code page 437) joins those waiting for standard error, by the place `mark`
// of its okay line; false where the line is no okay line or no maker is set.
bool QueueErrorLineOf(uint64_t mark, const char* bytes, size_t length, uint8_t code);
// The error lines waiting, on standard error, in the order of their okay lines.
void WritePendingErrors();
// The same at the end of a run by a break, which allocates nothing.
void WritePendingErrorsAtBreak();

// --cp437: the error line of an okay line ("Datei NAME okay." becomes "Fehler CODE bei Datei
// NAME!"), into `out`; its length, or 0 for a line that is no okay line or does not fit `room`.
size_t ErrorLineOf(const char* line, size_t length, uint8_t code, char* out, size_t room);
