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
#include "typed_names.h"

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
// are code page 437 with CR LF; as UTF-8 they are converted as they come, each CR LF to LF.
constexpr size_t OutputBufferSize = 65536;
char OutputBuffer[OutputBufferSize];
size_t OutputUsed = 0;
uint64_t OutputFlushed = 0;  // bytes that have left the buffer
bool OutputIsTerminal = false;
bool OutputAsUtf8 = true;
bool LongNames = true;    // found names as the user knows them (UTF-8 output only)
bool CrPending = false;   // UTF-8: a CR whose LF may come with the next write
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
    WriteAll(OutputBuffer, OutputUsed);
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

void HostSetEncoding(HostOptions::Encoding encoding, bool longNames) {
    LastFlushNs = NowNs();
    OutputIsTerminal = isatty(1) != 0;
    OutputAsUtf8 = encoding == HostOptions::Encoding::Utf8;
    LongNames = longNames;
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

namespace {

// One byte of the output as it reaches the reader.
void Append(char byte) {
    // The flush may take back the very line this byte belongs to.
    if (!DroppingLine && OutputUsed == OutputBufferSize) FlushOutput();
    if (DroppingLine) {
        DroppingLine = byte != '\n';
        return;
    }
    OutputBuffer[OutputUsed++] = byte;
    if (byte == '\n' && (OutputIsTerminal || NowNs() - LastFlushNs >= ShowWithinNs)) FlushOutput();
}

void AppendUtf8(const char* bytes, size_t length) {
    if (CrPending) Append('\r');
    CrPending = false;
    for (size_t i = 0; i < length; ++i) Append(bytes[i]);
}

// A code page 437 byte, as UTF-8 when the output is.
void AppendProgramByte(uint8_t byte) {
    if (!OutputAsUtf8) {
        Append(static_cast<char>(byte));
        return;
    }
    if (CrPending && byte != '\n') Append('\r');
    CrPending = byte == '\r';
    if (CrPending) return;
    char encoded[4];
    const size_t n = EncodeUtf8(Cp437ToUnicode(byte), encoded);
    for (size_t k = 0; k < n; ++k) Append(encoded[k]);
}

// What a typed name's token stands for: its characters, or in code page 437 "?" for each one
// the code page has not.
void AppendTyped(const std::string& utf8) {
    if (OutputAsUtf8) {
        AppendUtf8(utf8.data(), utf8.size());
        return;
    }
    for (size_t at = 0; at < utf8.size();) {
        uint32_t c = '?';
        const size_t n = DecodeUtf8(utf8.data() + at, utf8.size() - at, c);
        uint8_t byte;
        AppendProgramByte(UnicodeToCp437(c, byte) ? byte : '?');
        at += n == 0 ? 1 : n;
    }
}

void EndOfWrite() {
    InOutput = 0;
    if (BreakPending && CriticalDepth == 0) EndByBreak();
}

}  // namespace

void DosWriteOutput(const char* bytes, uint16_t length) {
    if (HostOutputHook != nullptr) {
        HostOutputHook(bytes, length);
        return;
    }
    InOutput = 1;
    for (uint16_t i = 0; i < length;) {
        // An argument the program shows back (a not-found line) shows as it was typed.
        const std::string* typed = nullptr;
        const size_t token = bytes[i] == '<' ? TypedToken(bytes + i, length - i, typed) : 0;
        if (token != 0) {
            AppendTyped(*typed);
            i = static_cast<uint16_t>(i + token);
            continue;
        }
        AppendProgramByte(static_cast<uint8_t>(bytes[i++]));
    }
    EndOfWrite();
}

bool HostShowsLongNames() { return OutputAsUtf8 && LongNames && HostOutputHook == nullptr; }

void HostWriteName(const char* utf8, size_t length) {
    InOutput = 1;
    AppendUtf8(utf8, length);
    EndOfWrite();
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

const char* DosCommandTail(uint16_t& length) {
    length = TailLength;
    return TailText;
}

bool DosTailKeepsBlanks() { return TailKeepsBlanks; }
