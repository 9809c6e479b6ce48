// Standard output and standard error as the run writes them: whole writes, and what a failure
// of either means for the run.
#pragma once
#include <stddef.h>

// Writes to standard output. A reader that went away (EPIPE; SIGPIPE is ignored) never stops the
// run: the stamps are the work, the lines only report it, and later output is dropped. Any other
// failure (a full disk, an I/O error, a descriptor not open for writing) ends the run as by a
// break: nobody would learn what it did.
void WriteStandardOutput(const char* bytes, size_t length);
// Writes a whole note to standard error. When standard error fails other than by its reader
// going away, the run ends as by a break (with exit code 255), at once or at the next safe point.
void HostWriteError(const char* text, size_t length);
// Whether standard output or standard error failed (the run is ending with exit code 255).
bool HostStreamFailed();
// Whether standard error failed: nothing more is written to it.
bool StandardErrorFailed();
// "kronset: standard output: WHY: the run ends" on standard error, once, when standard output
// failed. Safe in a signal handler.
void NoteOutputFailure();
