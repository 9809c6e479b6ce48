// Process services of the Linux front end: command tail, clock, buffered output, exit, break.
#include "console.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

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

// Standard output, buffered; a terminal gets each line as it ends. Elsewhere the buffer holds many
// lines, so that the stamps they report can be written together before them. The program's bytes
// are code page 437 with CR LF; as UTF-8 each CR LF becomes LF.
constexpr size_t OutputBufferSize = 65536;
char OutputBuffer[OutputBufferSize];
char Converted[OutputBufferSize * 3 + 1];
size_t OutputUsed = 0;
uint64_t OutputFlushed = 0;  // bytes that have left the buffer
bool OutputIsTerminal = false;
bool OutputAsUtf8 = true;
bool CrPending = false;   // UTF-8: a CR whose LF may come with the next flush
bool ReaderGone = false;  // standard output is a pipe nobody reads any more: output is dropped

volatile sig_atomic_t CriticalDepth = 0;
volatile sig_atomic_t BreakPending = 0;
// Set while the output buffer is being changed: a break then waits until the change is done.
volatile sig_atomic_t InOutput = 0;
// Lines are shown at the latest this long after the last flush, also when the buffer is not full.
constexpr int64_t ShowWithinNs = 20 * 1000 * 1000;
int64_t LastFlushNs = 0;
bool DroppingLine = false;  // the rest of a taken-back line is still to come
bool HoldLines = false;     // the program's run: writes may wait for their lines

int64_t NowNs() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);  // no system call: the vDSO answers
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A reader that went away (EPIPE; SIGPIPE is ignored) or a failing output never stops the run:
// the stamps are the work, the lines only report it. Later output is dropped.
void WriteAll(const char* bytes, size_t length) {
    while (length > 0 && !ReaderGone) {
        const ssize_t n = write(1, bytes, length);
        if (n < 0 && errno == EINTR && !BreakPending) continue;
        if (n <= 0) {
            ReaderGone = true;
            return;
        }
        // A break while a reader holds the pipe full: what is shown stays shown, the run ends.
        if (BreakPending) return;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
}

bool (*PendingWrites)() = nullptr;

void WriteBuffer() {
    if (!OutputAsUtf8) {
        WriteAll(OutputBuffer, OutputUsed);
    } else {
        size_t n = 0;
        for (size_t i = 0; i < OutputUsed; ++i) {
            const uint8_t byte = static_cast<uint8_t>(OutputBuffer[i]);
            if (CrPending && byte != '\n') Converted[n++] = '\r';
            CrPending = byte == '\r';
            if (!CrPending) n += EncodeUtf8(Cp437ToUnicode(byte), Converted + n);
        }
        WriteAll(Converted, n);
    }
    OutputFlushed += OutputUsed;
    OutputUsed = 0;
}

// The stamps that the buffered lines report reach the disk before the lines are shown.
void FlushOutput() {
    const bool held = PendingWrites != nullptr && PendingWrites();
    if (OutputUsed != 0) WriteBuffer();
    LastFlushNs = NowNs();
    if (held) HostLeaveCritical();
}

void (*ExitFlush)() = nullptr;

void FlushDisks() {
    if (ExitFlush != nullptr) ExitFlush();
}

// The end of a run by a break: the stamps reach their disks, what the run has written is shown.
// Only called outside a critical section, where nothing is held back, and never while the buffer
// is being changed: write(), fdatasync() and _exit() are safe in a signal handler.
[[noreturn]] void EndByBreak() {
    FlushDisks();
    if (OutputUsed != 0) WriteBuffer();
    _exit(255);
}

void OnBreak(int) {
    if (CriticalDepth == 0 && InOutput == 0) EndByBreak();
    BreakPending = 1;
}

}  // namespace

void HostSetCommandTail(const char* text, uint16_t length, bool keepsBlanks) {
    TailText = text;
    TailLength = length;
    TailKeepsBlanks = keepsBlanks;
    FailedTarget = false;  // a new tail is a new run
}

void HostSetExitFlush(void (*flush)()) { ExitFlush = flush; }

void HostSetPendingWrites(bool (*write)()) { PendingWrites = write; }

void HostHoldLines() { HoldLines = true; }

bool HostOutputHeld() { return HoldLines && HostOutputHook == nullptr && !OutputIsTerminal; }

uint64_t HostOutputMark() { return OutputFlushed + OutputUsed; }

void HostRetractLine(uint64_t mark) {
    if (mark < OutputFlushed || mark > OutputFlushed + OutputUsed) return;
    const size_t start = static_cast<size_t>(mark - OutputFlushed);
    size_t end = start;
    while (end < OutputUsed && OutputBuffer[end] != '\n') ++end;
    // A line not yet complete: the rest of it is dropped as it comes.
    if (end == OutputUsed) DroppingLine = true;
    else ++end;
    memmove(OutputBuffer + start, OutputBuffer + end, OutputUsed - end);
    OutputUsed -= end - start;
}

void HostSetClock(const struct tm& local) { Clock = local; }

void HostSetEncoding(HostOptions::Encoding encoding) {
    LastFlushNs = NowNs();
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
    signal(SIGPIPE, SIG_IGN);
}

void HostEnterCritical() { CriticalDepth = CriticalDepth + 1; }

void HostLeaveCritical() {
    if (CriticalDepth > 0) CriticalDepth = CriticalDepth - 1;
    if (CriticalDepth == 0 && BreakPending && InOutput == 0) EndByBreak();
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
    InOutput = 1;
    for (uint16_t i = 0; i < length; ++i) {
        // The flush may take back the very line this byte belongs to.
        if (!DroppingLine && OutputUsed == OutputBufferSize) FlushOutput();
        if (DroppingLine) {
            DroppingLine = bytes[i] != '\n';
            continue;
        }
        OutputBuffer[OutputUsed++] = bytes[i];
        if (bytes[i] == '\n' && (OutputIsTerminal || NowNs() - LastFlushNs >= ShowWithinNs)) FlushOutput();
    }
    InOutput = 0;
    if (BreakPending && CriticalDepth == 0) EndByBreak();
}

void DosExit(uint8_t code) {
    // A run that reported a failed target ends with 1 where DOS ends it with 0.
    if (code == 0 && FailedTarget) code = 1;
    const bool held = PendingWrites != nullptr && PendingWrites();
    if (held) HostLeaveCritical();
    if (HostExitHook != nullptr) HostExitHook(code);
    FlushDisks();
    InOutput = 1;
    FlushOutput();
    if (OutputAsUtf8 && CrPending) WriteAll("\r", 1);
    // A break that came while the last lines were written still ends the run as a break.
    if (BreakPending) code = 255;
    _exit(code);
}

void DosNoteFailedTarget() { FailedTarget = true; }

// SIGINT and SIGTERM are heard the moment they come (OnBreak): nothing is left to look for.
void DosCheckBreak() {}

const char* DosCommandTail(uint16_t& length) {
    length = TailLength;
    return TailText;
}

bool DosTailKeepsBlanks() { return TailKeepsBlanks; }
