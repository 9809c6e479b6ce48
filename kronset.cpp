#include "kronset.h"

#include "cli/cli.h"
#include "platform/dos_services.h"
#include "writers/dir_entry_rewrite.h"

void SetRunSwitches(const RunSwitches& switches) {
    RecursiveTargets = switches.recursive;
    WriteAllStamps = switches.allStamps;
}

void KronsetMain() {
    uint16_t length = 0;
    const char* tail = DosCommandTail(length);
    RunDriver(tail, length);
}
