// Linux entry point: host options, then the program's own arguments as its command tail.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "kronset.h"
#include "platform/host/clamp/stamp_clamp.h"
#include "platform/host/console/line_writer.h"
#include "platform/host/drives/drive_setup.h"
#include "platform/host/inspect/inspect_rows.h"
#include "platform/host/inspect/list_walk.h"
#include "platform/host/language/catalogue.h"
#include "platform/host/language/messages.h"
#include "platform/host/preview/preview.h"
#include "platform/host/process/break_state.h"
#include "platform/host/process/command_tail.h"
#include "platform/host/process/host_arguments.h"
#include "platform/host/process/host_clock.h"
#include "platform/host/process/host_report.h"
#include "platform/host/process/memory_end.h"
#include "platform/host/process/output_streams.h"
#include "platform/host/process/run_clock.h"
#include "platform/host/process/standard_streams.h"

namespace {

std::vector<char> Tail;

// The summary and the version go out through stdio: a write that failed ends with 255 all the
// same, unless the reader went away.
int EndOfStdioOutput() {
    if (fflush(stdout) == 0 || errno == EPIPE) return HostStreamFailed() ? 255 : 0;
    HostReport("standard output: %s", strerror(errno));
    return 255;
}

}  // namespace

int main(int argc, char** argv) {
    if (!OpenStandardStreams()) return 255;
    HostInstallBreakHandlers();
    HostInstallMemoryEnd();
    HostOptions options;
    if (!ParseHostOptions(argc, argv, options)) return 255;
    if (options.showHelp) {
        PrintHostHelp();
        return EndOfStdioOutput();
    }
    if (options.showVersion) {
        PrintVersion();
        return EndOfStdioOutput();
    }
    if (!BuildCommandTail(argc, argv, options.firstProgramArgument, options.recursive, Tail)) return 255;
    // --list alone lists the current directory.
    if (options.list && Tail.empty()) Tail = {'*', '.', '*'};
    HostSetCommandTail(Tail.empty() ? "" : Tail.data(), Tail.size(), true);
    HostSetEncoding(options.encoding, !options.shortNames);
    HostSetQuiet(options.quiet);
    HostInstallErrorLines();
    LoadCatalogues();
    HostHoldLines();
    struct tm clock;
    if (!ReadHostClock(options.date, options.reference, clock)) return 255;
    HostSetClock(clock);
    SetPreviewMode(options.list                      ? PreviewMode::Listing
                   : options.dryRun || options.check ? PreviewMode::DryRun
                                                     : PreviewMode::Off);
    SetJudgingOnly(options.check);
    if (options.check) InstallCheckRows(options.json);
    if (!ConfigureDrives(options)) return 255;
    RunSwitches switches;
    switches.recursive = options.recursive;
    switches.allStamps = options.allStamps;
    SetRunSwitches(switches);
    SetClamping(options.clamp);
    // A listing is the host's own searches; nothing of the stamping run is needed, but a command
    // line the run would refuse is refused alike.
    if (options.list) {
        CheckKronsetCommandLine();
        ListTargets(Tail.data(), Tail.size(), options.recursive, options.json);
    }
    KronsetMainCheckingFirst();
}
