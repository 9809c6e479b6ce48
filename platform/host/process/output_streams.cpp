#include "output_streams.h"

#include <errno.h>
#include <signal.h>
#include <string.h>

#include "break_state.h"
#include "standard_streams.h"

namespace {

bool ReaderGone = false;  // standard output is a pipe nobody reads any more: output is dropped
// A standard stream that failed other than by its reader going away (1 or 2), and why. The run
// then ends as by a break.
volatile sig_atomic_t FailedStream = 0;
volatile sig_atomic_t FailedErrno = 0;

void StreamFailed(int fd, int error) {
    if (FailedStream == 0) {
        FailedStream = fd;
        FailedErrno = error;
    }
    BreakPending = 1;
}

}  // namespace

void WriteStandardOutput(const char* bytes, size_t length) {
    if (ReaderGone || FailedStream == 1) return;
    const int error = WriteFully(1, bytes, length);
    if (error == EPIPE) ReaderGone = true;
    else if (error != 0) StreamFailed(1, error);
}

void NoteOutputFailure() {
    if (FailedStream != 1) return;
    const char* why = strerrordesc_np(FailedErrno);
    if (why == nullptr) why = "write error";
    char text[160] = "kronset: standard output: ";
    size_t n = strlen(text);
    const char* const parts[] = {why, ": the run ends\n"};
    for (const char* part : parts)
        for (; *part != 0 && n < sizeof text; ++part) text[n++] = *part;
    WriteFully(2, text, n);
    FailedStream = 3;  // noted
}

void HostWriteError(const char* text, size_t length) {
    const sig_atomic_t outer = InOutput;
    InOutput = 1;  // a break waits until the note is whole
    if (FailedStream != 2) {
        const int error = WriteFully(2, text, length);
        if (error != 0 && error != EPIPE) StreamFailed(2, error);
    }
    InOutput = outer;
    EndIfBreakDue();
}

bool HostStreamFailed() { return FailedStream != 0; }

bool StandardErrorFailed() { return FailedStream == 2; }
