/*
 * Ends the run on SIGINT or SIGTERM at once where SafeToEnd holds; otherwise BreakPending stays
 * set until a later EndIfBreakDue finds nothing in the way.
 */
#include "break_state.h"

#include <string.h>

#include "platform/dos_services.h"

volatile sig_atomic_t CriticalDepth = 0;
volatile sig_atomic_t BreakPending = 0;
volatile sig_atomic_t InOutput = 0;
volatile sig_atomic_t LineOpen = 0;
volatile sig_atomic_t Ending = 0;

namespace {

void OnBreak(int) {
    BreakPending = 1;
    if (!Ending && SafeToEnd()) EndRunByBreak();
}

}  // namespace

bool SafeToEnd() { return CriticalDepth == 0 && InOutput == 0 && !LineOpen; }

void EndIfBreakDue() {
    if (BreakPending && SafeToEnd()) EndRunByBreak();
}

void HostInstallBreakHandlers() {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = OnBreak;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A write to a pipe without a reader then fails with EPIPE instead of killing the process.
    signal(SIGPIPE, SIG_IGN);
}

// Sections nest: after two entries and one leave the depth is 1, and a break still waits.
void HostEnterCritical() { CriticalDepth = CriticalDepth + 1; }

void HostLeaveCritical() {
    if (CriticalDepth > 0) CriticalDepth = CriticalDepth - 1;
    EndIfBreakDue();
}

bool HostBreakPending() { return BreakPending != 0; }

// SIGINT and SIGTERM are heard the moment they come (OnBreak): nothing is left to look for.
void DosCheckBreak() {}
