// Linux entry point: host options, then the program's own arguments as its command tail.
#include "kronset.h"
#include "platform/host/drives/drive_setup.h"
#include "platform/host/process/console.h"
#include "platform/host/process/host_arguments.h"
#include "platform/host/process/host_clock.h"

namespace {

char Tail[HostTailMax];

}  // namespace

int main(int argc, char** argv) {
    HostInstallBreakHandlers();
    HostOptions options;
    if (!ParseHostOptions(argc, argv, options)) return 255;
    if (options.showHelp) {
        PrintHostHelp();
        return 0;
    }
    if (options.showVersion) {
        PrintVersion();
        return 0;
    }
    uint16_t length = 0;
    if (!BuildCommandTail(argc, argv, options.firstProgramArgument, Tail, length)) return 255;
    HostSetCommandTail(Tail, length, true);
    HostSetEncoding(options.encoding, !options.shortNames);
    HostHoldLines();
    struct tm clock;
    if (!ReadHostClock(clock)) return 255;
    HostSetClock(clock);
    if (!ConfigureDrives(options)) return 255;
    RunSwitches switches;
    switches.recursive = options.recursive;
    switches.allStamps = options.allStamps;
    SetRunSwitches(switches);
    KronsetMain();
}
