// Standard output, buffered: the program's bytes (code page 437 with CR LF) until they are shown,
// as they are (--cp437) or as UTF-8 with LF. A name shown as the user knows it (UTF-8 output only)
// stands in the buffer as its UTF-8 bytes between two NUL bytes, which the program's own bytes
// never hold: they pass the conversion as they are.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Test hook: when set, the program's bytes go to it instead of standard output.
extern void (*HostOutputHook)(const char* bytes, uint16_t length);

// Whether output is UTF-8 (else the DOS bytes, --cp437).
bool HostOutputAsUtf8();
// Whether found names are shown as the user knows them: by their long names, in UTF-8.
bool HostShowsLongNames();
// The position of the next output byte, counted over the run.
uint64_t HostOutputMark();
// Takes the line that begins at `mark` out of the buffer, while it has not been shown.
void HostRetractLine(uint64_t mark);
// Turns the okay line that begins at `mark` into its error line with `code` while it has not been
// shown, and marks the run failed. With --cp437 the line is rewritten in place ("Datei NAME okay."
// becomes "Fehler CODE bei Datei NAME!"); in UTF-8 it leaves standard output, and its error line,
// in the user's language, goes to standard error after the lines before it. Lines later in the
// buffer move: callers go from the last line to the first.
void HostFailLine(uint64_t mark, uint8_t code);

// For the console's writer and the end of the run.
// Lines are shown once ShowAtBytes wait; the buffer has room beyond that for the lines that turn
// into longer error lines (HostFailLine), at most 10 bytes longer than an okay line of at least 15.
// 16 KB (some 300 lines of long names) a batch: a larger batch keeps more memory busy at once (its
// sector copies, its held stamps), and each page of fresh memory costs a fault; a smaller one costs
// more in locking and reading than it saves (bench/long_names.py: 16 and 8 KB about 7% faster than
// 64 and 32 KB, 4 KB slower again).
constexpr size_t ShowAtBytes = 16384;
constexpr size_t OutputBufferSize = 2 * ShowAtBytes;

void SetOutputMode(bool terminal, bool asUtf8, bool longNames);
// Whether standard output is a terminal, which gets each line as it ends.
bool OutputToTerminal();
// Whether error lines that replace okay lines go to standard error in UTF-8 (else in place).
bool ErrorLinesInUtf8();
size_t OutputWaiting();
size_t OutputRoom();
void PutOutput(const char* bytes, size_t length);
// Whether the rest of a taken-back line is still to come (and is to be dropped), and its end.
bool DroppingRetractedLine();
void RetractedLineEnded();
// Shows what waits in the buffer, and keeps it until the disks are flushed (not at a break's end).
void ShowBufferedOutput();
// Turns each whole line waiting in the buffer into its error line with `code` (HostFailLine).
void FailWaitingLines(uint8_t code);
// The end of UTF-8 output: a CR that waited for an LF that never came.
void EndUtf8Output();
