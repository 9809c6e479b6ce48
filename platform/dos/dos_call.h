// The DOS backend's own plumbing: one register block per DOS request, the routines that issue
// INT 21h, 25h and 26h with it, and the break and critical-error state those requests share.
#pragma once
#include <stdint.h>

#include "platform/dos_messages.h"

// The registers going into and coming back from one request. The request runs on our own DS and
// ES; DS and ES as DOS left them are reported back (AH=32h, for one, answers in DS:BX).
struct DosRegisters {
    uint16_t ax, bx, cx, dx, si, di, ds, es, flags;
};
constexpr uint16_t CarryFlag = 0x0001;

// Each routine saves and restores all 32-bit registers around the interrupt: the compiled code
// keeps 32-bit values in them, and a kernel built for the 386 may use their upper halves.
// The carry is set before the interrupt, so a service that DOS does not know comes back failed.
extern "C" __attribute__((regparm(1))) void DosCall21(DosRegisters* r);
// INT 25h and 26h leave the caller's flags word on the stack; the routines remove it.
extern "C" __attribute__((regparm(1))) void DosCall25(DosRegisters* r);
extern "C" __attribute__((regparm(1))) void DosCall26(DosRegisters* r);

// Copies `count` bytes from segment:offset into our own segment.
void CopyFromFar(uint16_t segment, uint16_t offset, void* to, uint16_t count);
uint16_t DataSegment();

// Near pointers are offsets in our one segment.
inline uint16_t Offset(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

// --- Break and critical errors (break_and_errors.cpp) -------------------------------------------

// Installs the INT 23h and INT 24h handlers. DOS puts the parent's vectors back from our PSP when
// the program terminates, so nothing is restored by hand.
void InstallBreakAndErrorHandlers();

// A service request that may meet a critical error: honours a pending break first (outside the
// critical section), then issues INT 21h. True when DOS set the carry.
bool RequestFails(DosRegisters& r);
// The error of a failed request: 150 + the critical-error code when our INT 24h handler answered
// "fail" during it, else the code DOS returned in AX.
uint16_t RequestError(const DosRegisters& r);
// True when our INT 24h handler was called during the last request.
bool CriticalErrorSeen();

// A sector read and its write-back happen between DosLockVolume and DosUnlockVolume: a break
// that arrives in between waits until the unlock.
void EnterCriticalSection();
void LeaveCriticalSection();
// Ends the run with exit code 255 when Ctrl-C or Ctrl-Break was pressed, unless inside the
// critical section.
void HonourBreak();
bool BreakPending();

// --- Output (console.cpp) ------------------------------------------------------------------------
void InitConsole();
void FlushOutput();

// --- Messages in the user's language (catalogue.cpp) ---------------------------------------------
// Line `message` from the catalogue that LANG names: its text, or `german` where the catalogue
// has none or its text names more arguments than `german` does. A help page (Usage, LongHelp)
// comes a line at a time: the line after `after` (null: the first), or null where there is none.
const char* TranslatedText(Message message, const char* german, const char* after);

// --- Logical drive map (drive_map.cpp) ----------------------------------------------------------
// Makes the letter of PATH ("X:...") the owner of its physical drive, so that DOS never prompts
// for a diskette; paths without a drive letter are left alone.
void ClaimLogicalDrive(const char* path);
// Gives every claimed drive back to its former owner (at exit).
void RestoreLogicalDrives();

// --- Kernel flavour (kernel_flavour.cpp) ---------------------------------------------------------
void DetectKernelFlavour();
// True when the kernel keeps a 0-based drive at 00h of the find-data block and, at 0Dh, the index
// of the entry after the match (FreeDOS, DOSBox).
bool KernelFindsZeroBasedAfterMatch();
