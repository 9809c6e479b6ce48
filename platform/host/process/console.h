// The Linux front end's process services: command tail, clock, standard output, exit, break.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include <string>

#include "host_options.h"

// Test hooks. When HostOutputHook is set, the program's bytes go to it instead of standard output;
// when HostExitHook is set, DosExit calls it (it must not return, e.g. longjmp) instead of ending
// the process.
extern void (*HostOutputHook)(const char* bytes, uint16_t length);
extern void (*HostExitHook)(uint8_t code);

// The command tail that DosCommandTail hands to the program (code page 437 bytes); with
// `keepsBlanks` its arguments are separated by NUL and may hold blanks (DosTailKeepsBlanks). A
// tail of any length: the program gets it in parts of at most 32,767 bytes, each ended after a
// whole argument (DosMoreCommandTail).
void HostSetCommandTail(const char* text, size_t length, bool keepsBlanks = false);
// What every end of the run calls first, a break included, to put written data on its disks.
// It must be safe in a signal handler.
void HostSetExitFlush(void (*flush)());
// Flushes the disks written in this run; false when that failed. Called before the run ends (and
// now and then on a long run), where a failure turns the okay lines since the last good flush
// into error lines.
void HostSetDiskSync(bool (*sync)());
// What is called before buffered lines are shown and at the end of the run: writes that the
// lines report and that were held back. True when it left a critical section for the caller to
// leave once the lines are out.
void HostSetPendingWrites(bool (*write)());
// Whether lines stay in the output buffer until it is flushed (after HostHoldLines, not on a
// terminal, not to a hook): then writes may be held back until their lines are shown.
void HostHoldLines();
bool HostOutputHeld();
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
// The error line (UTF-8, no line end) of a shown okay line (UTF-8, no line end) with `code`, in the
// user's language; false for a line that is no okay line. The language layer sets it.
using ErrorLineMaker = bool (*)(const std::string& okayLine, uint8_t code, std::string& errorLine);
void HostSetErrorLineMaker(ErrorLineMaker make);
// The one clock reading that DosGetDate and DosGetTime answer from.
void HostSetClock(const struct tm& local);
// How output reaches a terminal or a file, and whether lines show long names (UTF-8 only).
void HostSetEncoding(HostOptions::Encoding encoding, bool longNames = true);
// Whether found names are shown as the user knows them: by their long names, in UTF-8.
bool HostShowsLongNames();
// Writes a name, already UTF-8, into the output (only where HostShowsLongNames).
void HostWriteName(const char* utf8, size_t length);

// Break handling: SIGINT and SIGTERM end the run with exit code 255 at the next safe point, after
// the output written so far has been shown. A critical section (a sector read to its write-back,
// a held volume lock, a closing write) defers the break until it is left.
void HostInstallBreakHandlers();
// Ends the run as a break does, at the next safe point: the lines made whole, the stamps they
// report written. HostEndAsByBreak ends it at once, as a last resort.
void HostRequestBreak();
[[noreturn]] void HostEndAsByBreak();
void HostEnterCritical();
void HostLeaveCritical();

// Whether output is UTF-8 (else the DOS bytes, --cp437).
bool HostOutputAsUtf8();
// One whole line of the program that reports an error, with its line end, on standard error:
// after what standard output holds, so that a file that gets both streams keeps their order.
void HostShowErrorLine(const char* text, size_t length);

// Writes a whole note to standard error. When standard error fails other than by its reader
// going away, the run ends as by a break (with exit code 255), at once or at the next safe point.
void HostWriteError(const char* text, size_t length);
// Whether standard output or standard error failed (the run is ending with exit code 255).
bool HostStreamFailed();
// Whether a break waits for the next safe point to end the run.
bool HostBreakPending();
