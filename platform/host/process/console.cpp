// Process services of the Linux front end: command tail, clock, buffered output, exit, break.
#include "console.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "cp437.h"
#include "platform/dos_services.h"

void (*HostOutputHook)(const char*, uint16_t) = nullptr;
void (*HostExitHook)(uint8_t) = nullptr;

namespace {

const char* TailText = "";
uint16_t TailLength = 0;
bool TailKeepsBlanks = false;
struct tm Clock = {};
bool FailedTarget = false;

// Standard output, buffered by 128 bytes; a terminal gets each line as it ends. The program's bytes
// are code page 437 with CR LF; as UTF-8 each CR LF becomes LF.
constexpr size_t OutputBufferSize = 128;
char OutputBuffer[OutputBufferSize];
size_t OutputUsed = 0;
bool OutputIsTerminal = false;
bool OutputAsUtf8 = true;
bool CrPending = false;     // UTF-8: a CR whose LF may come with the next flush
bool ReaderGone = false;    // standard output is a pipe nobody reads any more: output is dropped

volatile sig_atomic_t CriticalDepth = 0;
volatile sig_atomic_t BreakPending = 0;
// Set while the output buffer is being changed: a break then waits until the change is done.
volatile sig_atomic_t InOutput = 0;

// A reader that went away (EPIPE; SIGPIPE is ignored) or a failing output never stops the run:
// the stamps are the work, the lines only report it. Later output is dropped.
void WriteAll(const char* bytes, size_t length) {
    while (length > 0 && !ReaderGone) {
        const ssize_t n = write(1, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ReaderGone = true;
            return;
        }
        bytes += n;
        length -= static_cast<size_t>(n);
    }
}

void FlushOutput() {
    if (OutputUsed == 0) return;
    if (!OutputAsUtf8) {
        WriteAll(OutputBuffer, OutputUsed);
    } else {
        char converted[OutputBufferSize * 3 + 1];
        size_t n = 0;
        for (size_t i = 0; i < OutputUsed; ++i) {
            const uint8_t byte = static_cast<uint8_t>(OutputBuffer[i]);
            if (CrPending && byte != '\n') converted[n++] = '\r';
            CrPending = byte == '\r';
            if (!CrPending) n += EncodeUtf8(Cp437ToUnicode(byte), converted + n);
        }
        WriteAll(converted, n);
    }
    OutputUsed = 0;
}

// A reader that never reads would hold a break forever: the last lines get one second.
constexpr unsigned FlushGraceSeconds = 1;

// What the run has written so far is shown, then the run ends as a break.
[[noreturn]] void EndByBreak() {
    alarm(FlushGraceSeconds);
    FlushOutput();
    if (OutputAsUtf8 && CrPending) WriteAll("\r", 1);
    _exit(255);
}

void EnterOutput() {
    InOutput = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void LeaveOutput() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    InOutput = 0;
    if (BreakPending && CriticalDepth == 0) EndByBreak();
}

// Only write(), _exit() and plain arithmetic here, and the buffer only while no one else
// touches it: every one of them is safe in a signal handler.
void OnBreak(int) {
    if (CriticalDepth == 0 && InOutput == 0) EndByBreak();
    BreakPending = 1;
    if (InOutput) alarm(FlushGraceSeconds);   // a write may be blocked on a full pipe
}

// The grace is over: the output is given up, never a critical section.
void OnFlushTimeout(int) {
    if (CriticalDepth == 0) _exit(255);
}

}  // namespace

void HostSetCommandTail(const char* text, uint16_t length, bool keepsBlanks) {
    TailText = text;
    TailLength = length;
    TailKeepsBlanks = keepsBlanks;
    FailedTarget = false;   // a new tail is a new run
}

void HostSetClock(const struct tm& local) { Clock = local; }

void HostSetEncoding(HostOptions::Encoding encoding) {
    OutputIsTerminal = isatty(1) != 0;
    OutputAsUtf8 = encoding == HostOptions::Encoding::Utf8;
}

void HostInstallBreakHandlers() {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = OnBreak;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    action.sa_handler = OnFlushTimeout;
    sigaction(SIGALRM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

void HostEnterCritical() { CriticalDepth = CriticalDepth + 1; }

void HostLeaveCritical() {
    if (CriticalDepth > 0) CriticalDepth = CriticalDepth - 1;
    if (CriticalDepth == 0 && BreakPending) EndByBreak();
}

void DosGetDate(uint16_t& year, uint8_t& month, uint8_t& day, uint8_t& weekday) {
    year = static_cast<uint16_t>(Clock.tm_year + 1900);
    month = static_cast<uint8_t>(Clock.tm_mon + 1);
    day = static_cast<uint8_t>(Clock.tm_mday);
    weekday = static_cast<uint8_t>(Clock.tm_wday);
}

void DosGetTime(uint8_t& hour, uint8_t& minute, uint8_t& second, uint8_t& hundredths) {
    hour = static_cast<uint8_t>(Clock.tm_hour);
    minute = static_cast<uint8_t>(Clock.tm_min);
    // A leap second (60) is shown as 59, the last second DOS knows.
    second = static_cast<uint8_t>(Clock.tm_sec > 59 ? 59 : Clock.tm_sec);
    hundredths = 0;
}

void DosWriteOutput(const char* bytes, uint16_t length) {
    if (HostOutputHook != nullptr) {
        HostOutputHook(bytes, length);
        return;
    }
    EnterOutput();
    for (uint16_t i = 0; i < length; ++i) {
        if (OutputUsed == OutputBufferSize) FlushOutput();
        OutputBuffer[OutputUsed++] = bytes[i];
        if (OutputIsTerminal && bytes[i] == '\n') FlushOutput();
    }
    LeaveOutput();
}

void DosExit(uint8_t code) {
    // A run that reported a failed target ends with 1 where DOS ends it with 0.
    if (code == 0 && FailedTarget) code = 1;
    if (HostExitHook != nullptr) HostExitHook(code);
    EnterOutput();
    FlushOutput();
    if (OutputAsUtf8 && CrPending) WriteAll("\r", 1);
    // A break that came while the last lines were written still ends the run as a break.
    if (BreakPending) code = 255;
    _exit(code);
}

void DosNoteFailedTarget() { FailedTarget = true; }

const char* DosCommandTail(uint16_t& length) {
    length = TailLength;
    return TailText;
}

bool DosTailKeepsBlanks() { return TailKeepsBlanks; }
