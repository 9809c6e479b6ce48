#include "kronset.h"

#include "cli/cli.h"
#include "cli/command_line_check.h"
#include "platform/dos_services.h"

void SetRunSwitches(const RunSwitches& switches) {
    SetTargetSwitches(switches.recursive, switches.allStamps);
}

void KronsetMain() {
    uint16_t length = 0;
    const char* tail = DosCommandTail(length);
    RunDriver(tail, length, DosTailKeepsBlanks());
}

void CheckKronsetCommandLine() {
    uint16_t length = 0;
    const char* tail = DosCommandTail(length);
    CheckCommandLine(tail, length, DosTailKeepsBlanks());
}

void KronsetMainCheckingFirst() {
    CheckKronsetCommandLine();
    KronsetMain();
}
