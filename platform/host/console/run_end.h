// The end of the run: by DosExit, or by a break (EndRunByBreak, process/break_state.h).
#pragma once
#include <stdint.h>

// Test hook: when set, DosExit calls it (it must not return, e.g. longjmp) instead of ending the
// process.
extern void (*HostExitHook)(uint8_t code);

// What every end of the run calls first, a break included, to put written data on its disks.
// It must be safe in a signal handler.
void HostSetExitFlush(void (*flush)());
