// A pass over the whole command line before the run: every option is taken as the run will take
// it, with the time values on a copy of the working time, so that a command line the run would
// refuse is refused before any target is touched. The Linux program makes it; KRONSET.COM keeps
// DOS's one pass (a batch file may rely on the targets before a bad option being stamped).
#pragma once
#include <stdint.h>

// Ends the run with the run's own message and exit code 255 at the first option the run would
// refuse; returns when there is none. It stops at what only the work can tell: a /f whose source
// is not there (the run reports it there), a /f after a target (the target may change its source's
// stamp), and /? or /h (the run ends there).
void CheckCommandLine(const char* tail, uint16_t length, bool keepsBlanks);
