// The program itself under a fault plan taken from the environment, for the end-to-end tests of
// failures that no disk at hand shows on demand (a full disk under a written entry, a failing
// flush) and of a program without lock that writes at a forced moment:
//   KRONSET_FAIL_RUN=N KRONSET_FAIL_ERRNO=E   the Nth run of bytes an image batch writes fails
//                                             with errno E (default EIO)
//   KRONSET_FAIL_RUNS_FROM=1                  ... and every run after it too
//   KRONSET_FAIL_SYNC=1                       the flush of the written images fails
//   KRONSET_NO_RING=1                         batches by pwrite, as without io_uring
//   KRONSET_NO_MAPPING=1                      batches as writes, not stored through a mapping
//   KRONSET_MAP_WINDOWS=1                     the mapping made 2 MB at a time, not the whole image
//   KRONSET_BEFORE_WRITE="COMMAND"            runs COMMAND (sh -c) between the fresh read of held
//                                             stamps or of a rewritten sector and its write
//   KRONSET_BEFORE_HELD_READ="COMMAND"        runs COMMAND before held stamps' sectors are read
// Everything else is the program as installed (platform/host/main.cpp, built in under its own name).
#include <stdlib.h>

#include "platform/host/testing/fault_plan.h"

int KronsetProgramMain(int argc, char** argv);

namespace {

const char* BeforeWrite = nullptr;
const char* BeforeHeldRead = nullptr;

void RunBeforeWrite() {
    if (system(BeforeWrite) != 0) abort();
}

void RunBeforeHeldRead() {
    if (system(BeforeHeldRead) != 0) abort();
}

void RunBeforeSectorWrite(uint32_t) { RunBeforeWrite(); }

uint32_t Number(const char* name) {
    const char* text = getenv(name);
    return text == nullptr ? 0 : static_cast<uint32_t>(strtoul(text, nullptr, 10));
}

}  // namespace

int main(int argc, char** argv) {
    ResetFaultPlan();
    FaultPlan& plan = TheFaultPlan;
    plan.failImageRun = Number("KRONSET_FAIL_RUN");
    if (Number("KRONSET_FAIL_ERRNO") != 0)
        plan.imageRunErrno = static_cast<int>(Number("KRONSET_FAIL_ERRNO"));
    plan.failImageRunsFrom = Number("KRONSET_FAIL_RUNS_FROM") != 0;
    plan.failSync = Number("KRONSET_FAIL_SYNC") != 0;
    plan.noRing = Number("KRONSET_NO_RING") != 0;
    plan.noMapping = Number("KRONSET_NO_MAPPING") != 0;
    plan.mapWindows = Number("KRONSET_MAP_WINDOWS") != 0;
    BeforeWrite = getenv("KRONSET_BEFORE_WRITE");
    if (BeforeWrite != nullptr) {
        plan.beforeHeldWrite = RunBeforeWrite;
        plan.beforeSectorWrite = RunBeforeSectorWrite;
    }
    BeforeHeldRead = getenv("KRONSET_BEFORE_HELD_READ");
    if (BeforeHeldRead != nullptr) plan.beforeHeldRead = RunBeforeHeldRead;
    return KronsetProgramMain(argc, argv);
}
