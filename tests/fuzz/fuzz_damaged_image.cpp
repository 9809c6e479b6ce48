// Damaged and hostile images through the Linux backend and the whole program: the fuzzer's
// bytes are the image of drive C:, and a fixed set of command lines searches, opens, stamps and
// rewrites entries on it, the last one through the whole tree (--recursive). No input may crash,
// hang or trip a sanitizer; a refused image is fine.
#include <fcntl.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "kronset.h"
#include "platform/host/console/output_buffer.h"
#include "platform/host/console/run_end.h"
#include "platform/host/drives/drive_setup.h"
#include "platform/host/process/command_tail.h"
#include "platform/host/process/run_clock.h"

namespace {

struct Run {
    const char* tail;
    bool recursive;  // the whole tree: a damaged one must not be walked in a circle
};
const Run Runs[] = {
    {"/g1.1.2000 /v12.00 *.* /f A.TXT /i", false},
    {"SUB /u SUB SUB\\KID . ..", false},
    {"SUB\\*.* SUB\\KID\\*.* /f SUB\\..\\A.TXT", false},
    {"/u SUB\\KID\\..\\..\\SUB LONGFI~1.TXT ?*.T?T", false},
    {"*.* /u *.*", true},
};

jmp_buf ExitJump;
char ImagePath[] = "/tmp/kronset-fuzz-image-XXXXXX";
int ImageFd = -1;

void DiscardOutput(const char*, uint16_t) {}
void ReturnFromRun(uint8_t) { longjmp(ExitJump, 1); }

// The backend explains a refused image on standard error; a fuzzer hears that once per input.
bool ConfigureQuietly(const HostOptions& options) {
    const int saved = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    const bool ok = ConfigureDrives(options);
    dup2(saved, 2);
    close(saved);
    close(null);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ImageFd = mkstemp(ImagePath);
    if (ImageFd < 0) abort();
    unlink(ImagePath);  // reached through /proc/self/fd below, gone when the fuzzer ends
    static char procPath[64];
    snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", ImageFd);
    strcpy(ImagePath, procPath);
    HostOutputHook = DiscardOutput;
    HostExitHook = ReturnFromRun;
    struct tm clock = {};
    clock.tm_year = 124;
    clock.tm_mon = 2;
    clock.tm_mday = 15;
    HostSetClock(clock);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (ftruncate(ImageFd, 0) != 0 || pwrite(ImageFd, data, size, 0) != static_cast<ssize_t>(size)) abort();
    for (const Run& run : Runs) {
        ResetDrives();
        HostOptions options;
        options.drives[0] = {'C', ImagePath};
        options.driveCount = 1;
        if (!ConfigureQuietly(options)) return 0;
        RunSwitches switches;
        switches.recursive = run.recursive;
        SetRunSwitches(switches);
        HostSetCommandTail(run.tail, static_cast<uint16_t>(strlen(run.tail)));
        if (setjmp(ExitJump) == 0) KronsetMain();
    }
    SetRunSwitches(RunSwitches());
    ResetDrives();
    return 0;
}
