#include "run_end.h"

#include <unistd.h>

#include "error_lines.h"
#include "line_writer.h"
#include "output_buffer.h"
#include "platform/dos_services.h"
#include "platform/host/process/break_state.h"
#include "platform/host/process/output_streams.h"
#include "platform/host/process/run_outcome.h"

void (*HostExitHook)(uint8_t) = nullptr;

namespace {

void (*ExitFlush)() = nullptr;

void FlushDisks() {
    if (ExitFlush != nullptr) ExitFlush();
}

}  // namespace

void HostSetExitFlush(void (*flush)()) { ExitFlush = flush; }

// Only called outside a critical section, where nothing is held back, and never while the buffer
// is being changed: write(), fdatasync() and _exit() are safe in a signal handler.
void EndRunByBreak() {
    Ending = 1;
    FlushDisks();
    if (OutputWaiting() != 0) ShowBufferedOutput();
    WritePendingErrorsAtBreak();
    NoteOutputFailure();
    _exit(255);
}

void DosExit(uint8_t code) {
    // A run that reported a failed target ends with 1 where DOS ends it with 0.
    if (code == 0 && RunFailed()) code = 1;
    const bool held = WriteStampsOfWaitingLines();
    if (held) HostLeaveCritical();
    SyncAndReport();
    if (code == 0 && RunFailed()) code = 1;
    if (HostExitHook != nullptr) HostExitHook(code);
    InOutput = 1;
    FlushOutput();
    EndUtf8Output();
    NoteOutputFailure();
    // A break that came while the last lines were written, or an output that failed, still ends
    // the run as a break.
    if (BreakPending) code = 255;
    _exit(code);
}
