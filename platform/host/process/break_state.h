// Break handling: SIGINT and SIGTERM end the run with exit code 255 at the next safe point, after
// the output written so far has been shown. A critical section (a sector read to its write-back,
// a held volume lock, a closing write) defers the break until it is left.
#pragma once
#include <signal.h>

void HostInstallBreakHandlers();
void HostEnterCritical();
void HostLeaveCritical();
// Whether a break waits for the next safe point to end the run.
bool HostBreakPending();

// The break's state, shared with the output, which a break must never cut short (all of it safe
// in a signal handler).
extern volatile sig_atomic_t CriticalDepth;
extern volatile sig_atomic_t BreakPending;
// Set while the output buffer is being changed: a break then waits until the change is done.
extern volatile sig_atomic_t InOutput;
// The program has begun a line and not yet ended it: a break waits for its end, so that no line
// is shown torn.
extern volatile sig_atomic_t LineOpen;
// The run is ending by a break: a further break changes nothing.
extern volatile sig_atomic_t Ending;

bool SafeToEnd();
// Ends the run now when a break waits and nothing holds it back.
void EndIfBreakDue();
// The end of a run by a break: the stamps reach their disks, what the run has written is shown,
// exit code 255. The console defines it (console/run_end.cpp): only it knows what waits to be
// shown. Only called where SafeToEnd() holds.
[[noreturn]] void EndRunByBreak();
