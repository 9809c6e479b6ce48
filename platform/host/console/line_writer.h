// The program's lines on their way out: DosWriteOutput and the names it shows, when the lines
// waiting are shown, and the error lines on standard error in their place among them.
#pragma once
#include <stddef.h>

#include "platform/host/process/host_options.h"

// How output reaches a terminal or a file, and whether lines show long names (UTF-8 only).
void HostSetEncoding(HostOptions::Encoding encoding, bool longNames = true);
// What is called before buffered lines are shown and at the end of the run: writes that the
// lines report and that were held back. True when it left a critical section for the caller to
// leave once the lines are out.
void HostSetPendingWrites(bool (*write)());
// Whether lines stay in the output buffer until it is flushed (after HostHoldLines, not on a
// terminal, not to a hook): then writes may be held back until their lines are shown.
void HostHoldLines();
bool HostOutputHeld();
// Writes a name, already UTF-8, into the output (only where HostShowsLongNames).
void HostWriteName(const char* utf8, size_t length);
// One whole line of the program that reports an error, with its line end, on standard error:
// after what standard output holds, so that a file that gets both streams keeps their order.
void HostShowErrorLine(const char* text, size_t length);

// For the end of the run.
// Writes what the waiting lines report and was held back; true when the caller is to leave a
// critical section (HostLeaveCritical).
bool WriteStampsOfWaitingLines();
// The stamps that the buffered lines report reach the disk, then the lines are shown.
void FlushOutput();
// Flushes the disks; when that fails, the lines that reported their stamps get their error lines.
void SyncAndReport();
