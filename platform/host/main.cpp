// Linux entry point: host options, then the program's own arguments as its command tail.
#include <time.h>

#include "console.h"
#include "drive_table.h"
#include "host_arguments.h"
#include "kronset.h"

namespace {

char Tail[HostTailMax];

}  // namespace

int main(int argc, char** argv) {
    HostInstallBreakHandlers();
    HostOptions options;
    if (!ParseHostOptions(argc, argv, options)) return 255;
    uint16_t length = 0;
    if (!BuildCommandTail(argc, argv, options.firstProgramArgument, Tail, length)) return 255;
    HostSetCommandTail(Tail, length);
    HostSetEncoding(options.encoding);
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    HostSetClock(local);
    if (!ConfigureDrives(options)) return 255;
    KronsetMain();
}
