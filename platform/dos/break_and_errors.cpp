// Ctrl-C / Ctrl-Break and DOS critical errors.
//
// INT 24h: DOS calls it when a drive fails (not ready, write-protected, ...). Our handler notes
// the critical-error code from DI and answers "fail" (AL=3), so DOS fails the request at once
// instead of asking the user "Abort, Retry, Fail?"; the request then reports 150 + code.
//
// INT 23h: DOS calls it when it sees Ctrl-C or Ctrl-Break. Our handler only notes the request
// and returns with IRET, so DOS goes on with what it was doing; the run ends with exit code 255
// at the next service request outside the critical section (a locked volume, and with it every
// sector read and its write-back).
//
// When the program terminates, DOS itself puts back INT 22h-24h from the copies in our PSP
// (MS-DOS, FreeDOS's return_user and DOSBox's DOS_Terminate all do), so the handlers never
// outlive the run.
#include "dos_call.h"
#include "platform/dos_errors.h"
#include "platform/dos_services.h"

constexpr uint8_t NoCriticalError = 0xFF;

extern "C" {
volatile uint8_t DosCriticalCode = NoCriticalError;
volatile uint8_t DosBreakRequested = 0;
void DosCriticalErrorHandler();
void DosBreakHandler();
}

asm(R"(
        .text
        .code16
        .globl  DosCriticalErrorHandler, DosBreakHandler
# Runs on DOS's stack with DS belonging to DOS: reach our variables through CS.
DosCriticalErrorHandler:
        pushw   %ax
        movw    %di, %ax
        movb    %al, %cs:DosCriticalCode
        popw    %ax
        movb    $3, %al
        iret
DosBreakHandler:
        movb    $1, %cs:DosBreakRequested
        iret
        .code16gcc
)");

namespace {

bool InCriticalSection = false;

void SetVector(uint8_t vector, void (*handler)()) {
    DosRegisters r{};
    r.ax = static_cast<uint16_t>(0x2500 | vector);
    r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(handler));
    DosCall21(&r);
}

}  // namespace

void InstallBreakAndErrorHandlers() {
    SetVector(0x23, DosBreakHandler);
    SetVector(0x24, DosCriticalErrorHandler);
}

bool RequestFails(DosRegisters& r) {
    HonourBreak();
    DosCriticalCode = NoCriticalError;
    DosCall21(&r);
    return (r.flags & CarryFlag) != 0;
}

bool CriticalErrorSeen() { return DosCriticalCode != NoCriticalError; }

uint16_t RequestError(const DosRegisters& r) {
    return CriticalErrorSeen() ? static_cast<uint16_t>(CriticalErrorBase + DosCriticalCode) : r.ax;
}

void EnterCriticalSection() { InCriticalSection = true; }

void LeaveCriticalSection() {
    InCriticalSection = false;
    HonourBreak();
}

bool BreakPending() { return DosBreakRequested != 0; }

void HonourBreak() {
    if (DosBreakRequested != 0 && !InCriticalSection) DosExit(255);
}
