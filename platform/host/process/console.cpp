// Process services of the Linux front end: command tail, clock, buffered output, exit, break.
#include "console.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "cp437.h"
#include "platform/dos_services.h"

void (*HostOutputHook)(const char*, uint16_t) = nullptr;
void (*HostExitHook)(uint8_t) = nullptr;

namespace {

const char* TailText = "";
uint16_t TailLength = 0;
struct tm Clock = {};

// Standard output, buffered by 128 bytes; a terminal gets each line as it ends, shown as UTF-8.
constexpr size_t OutputBufferSize = 128;
char OutputBuffer[OutputBufferSize];
size_t OutputUsed = 0;
bool OutputIsTerminal = false;
bool OutputAsUtf8 = false;

volatile sig_atomic_t CriticalDepth = 0;
volatile sig_atomic_t BreakPending = 0;

void WriteAll(const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t n = write(1, bytes, length);
        if (n <= 0) return;  // nowhere to report a broken standard output
        bytes += n;
        length -= static_cast<size_t>(n);
    }
}

void FlushOutput() {
    if (OutputUsed == 0) return;
    if (!OutputAsUtf8) {
        WriteAll(OutputBuffer, OutputUsed);
    } else {
        char converted[OutputBufferSize * 3];
        size_t n = 0;
        for (size_t i = 0; i < OutputUsed; ++i)
            n += EncodeUtf8(Cp437ToUnicode(static_cast<uint8_t>(OutputBuffer[i])), converted + n);
        WriteAll(converted, n);
    }
    OutputUsed = 0;
}

void (*ExitFlush)() = nullptr;

void FlushDisks() {
    if (ExitFlush != nullptr) ExitFlush();
}

// The end of every run: the stamps reach their disks first.
[[noreturn]] void EndProcess(uint8_t code) {
    FlushDisks();
    _exit(code);
}

void OnBreak(int) {
    if (CriticalDepth == 0) EndProcess(255);
    BreakPending = 1;
}

}  // namespace

void HostSetCommandTail(const char* text, uint16_t length) {
    TailText = text;
    TailLength = length;
}

void HostSetExitFlush(void (*flush)()) { ExitFlush = flush; }

void HostSetClock(const struct tm& local) { Clock = local; }

void HostSetEncoding(HostOptions::Encoding encoding) {
    OutputIsTerminal = isatty(1) != 0;
    switch (encoding) {
    case HostOptions::Encoding::Cp437: OutputAsUtf8 = false; break;
    case HostOptions::Encoding::Utf8: OutputAsUtf8 = true; break;
    case HostOptions::Encoding::Auto: OutputAsUtf8 = OutputIsTerminal; break;
    }
}

void HostInstallBreakHandlers() {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = OnBreak;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void HostEnterCritical() { CriticalDepth = CriticalDepth + 1; }

void HostLeaveCritical() {
    if (CriticalDepth > 0) CriticalDepth = CriticalDepth - 1;
    if (CriticalDepth == 0 && BreakPending) EndProcess(255);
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
    for (uint16_t i = 0; i < length; ++i) {
        if (OutputUsed == OutputBufferSize) FlushOutput();
        OutputBuffer[OutputUsed++] = bytes[i];
        if (OutputIsTerminal && bytes[i] == '\n') FlushOutput();
    }
}

void DosExit(uint8_t code) {
    if (HostExitHook != nullptr) HostExitHook(code);
    FlushDisks();
    FlushOutput();
    _exit(code);
}

const char* DosCommandTail(uint16_t& length) {
    length = TailLength;
    return TailText;
}
