// Runs the whole program in-process on an image and counts what it did to the disk: the sector
// reads and writes of the sector services (INT 25h/26h, AX=7305h; the entry rewrites) from the
// fault plan's counters, the result lines, and the wall time. Prints one JSON line.
//
//   kronset_dir_bench IMAGE TAIL_FILE [CURRENT_DIR]
//
// TAIL_FILE holds the command tail (the program's arguments, joined by blanks, code page 437).
#include <setjmp.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>

#include "kronset.h"
#include "platform/host/console/output_buffer.h"
#include "platform/host/console/run_end.h"
#include "platform/host/drives/drive_setup.h"
#include "platform/host/process/command_tail.h"
#include "platform/host/process/run_clock.h"
#include "platform/host/testing/fault_plan.h"
#include "platform/host/process/host_arguments.h"

namespace {

jmp_buf ExitJump;
uint8_t ExitCode = 0;
std::string Output;

void KeepOutput(const char* bytes, uint16_t length) { Output.append(bytes, length); }

void ReturnFromRun(uint8_t code) {
    ExitCode = code;
    longjmp(ExitJump, 1);
}

size_t CountLines(const char* prefix, const char* suffix) {
    size_t count = 0, start = 0;
    while (start < Output.size()) {
        size_t end = Output.find("\r\n", start);
        if (end == std::string::npos) end = Output.size();
        const std::string line = Output.substr(start, end - start);
        if (line.rfind(prefix, 0) == 0 && line.size() >= strlen(suffix) &&
            line.compare(line.size() - strlen(suffix), strlen(suffix), suffix) == 0) {
            ++count;
        }
        start = end + 2;
    }
    return count;
}

double Seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: kronset_dir_bench IMAGE TAIL_FILE [CURRENT_DIR]\n");
        return 2;
    }
    constexpr size_t TailMax = 32767;  // one part of a command tail
    static char tail[TailMax + 1];
    FILE* file = fopen(argv[2], "rb");
    if (file == nullptr) {
        perror(argv[2]);
        return 2;
    }
    size_t length = fread(tail, 1, TailMax, file);
    fclose(file);
    while (length > 0 && (tail[length - 1] == '\n' || tail[length - 1] == '\r')) --length;

    static HostOptions options;
    options.drives[0] = {'C', argv[1]};
    options.driveCount = 1;
    if (argc > 3) options.currentDir = argv[3];
    if (!ConfigureDrives(options)) return 255;
    struct tm clock = {};
    clock.tm_year = 124;
    clock.tm_mon = 6;
    clock.tm_mday = 1;
    clock.tm_hour = 12;
    HostSetClock(clock);
    HostSetCommandTail(tail, static_cast<uint16_t>(length));
    HostOutputHook = KeepOutput;
    HostExitHook = ReturnFromRun;
    ResetFaultPlan();

    const double start = Seconds();
    if (setjmp(ExitJump) == 0) KronsetMain();
    const double elapsed = Seconds() - start;

    printf("{\"exit\": %u, \"seconds\": %.6f, \"sector_reads\": %u, \"sector_writes\": %u, "
           "\"directories_okay\": %zu, \"files_okay\": %zu, \"errors\": %zu}\n",
           ExitCode, elapsed, TheFaultPlan.sectorReads, TheFaultPlan.sectorWrites,
           CountLines("Verzeichnis ", " okay."), CountLines("Datei ", " okay."), CountLines("Fehler ", "!"));
    ResetDrives();
    return 0;
}
