// The Linux front end's process services: command tail, clock, standard output, exit, break.
#pragma once
#include <stdint.h>
#include <time.h>

#include "host_options.h"

// Test hooks. When HostOutputHook is set, the program's bytes go to it instead of standard output;
// when HostExitHook is set, DosExit calls it (it must not return, e.g. longjmp) instead of ending
// the process.
extern void (*HostOutputHook)(const char* bytes, uint16_t length);
extern void (*HostExitHook)(uint8_t code);

// The command tail that DosCommandTail hands to the program (code page 437 bytes).
void HostSetCommandTail(const char* text, uint16_t length);
// What every end of the run calls first, a break included, to put written data on its disks.
// It must be safe in a signal handler.
void HostSetExitFlush(void (*flush)());
// The one clock reading that DosGetDate and DosGetTime answer from.
void HostSetClock(const struct tm& local);
// How output reaches a terminal or a file.
void HostSetEncoding(HostOptions::Encoding encoding);

// Break handling: SIGINT and SIGTERM end the run with exit code 255 at the next safe point.
// A critical section (a sector read to its write-back, a held volume lock, a closing write)
// defers the break until it is left.
void HostInstallBreakHandlers();
void HostEnterCritical();
void HostLeaveCritical();
