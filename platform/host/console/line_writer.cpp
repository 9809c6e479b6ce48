#include "line_writer.h"

#include <stdint.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "disk_sync.h"
#include "error_lines.h"
#include "output_buffer.h"
#include "platform/dos_services.h"
#include "platform/host/process/break_state.h"
#include "platform/host/process/cp437.h"
#include "platform/host/process/output_streams.h"
#include "platform/host/process/typed_names.h"
#include "shell_quoting.h"
#include "unsynced_lines.h"

namespace {

// Lines are shown at the latest this long after the last flush, also when the buffer is not full.
constexpr int64_t ShowWithinNs = 20 * 1000 * 1000;
int64_t LastFlushNs = 0;
bool HoldLines = false;    // the program's run: writes may wait for their lines
bool TokenInName = false;  // DosWriteOutput is inside a name's bytes (lines written again)
bool (*PendingWrites)() = nullptr;

int64_t NowNs() {
    struct timespec t;
    // No system call: the vDSO answers; the coarse clock (a few ms steps, plenty for the 20 ms
    // within which lines are shown) reads a stored value instead of the time-stamp counter.
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Bytes into the buffer, as if one at a time: a full buffer is flushed before the next byte, a
// line end may flush, and the rest of a taken-back line is dropped up to its end.
void Append(const char* bytes, size_t length) {
    while (length > 0) {
        // The flush may take back the very line these bytes belong to.
        if (!DroppingRetractedLine() && OutputRoom() == 0) FlushOutput();
        if (DroppingRetractedLine()) {
            const char* end = static_cast<const char*>(memchr(bytes, '\n', length));
            if (end == nullptr) return;
            RetractedLineEnded();
            length -= static_cast<size_t>(end + 1 - bytes);
            bytes = end + 1;
            continue;
        }
        size_t take = std::min(length, OutputRoom());
        const char* lineEnd = static_cast<const char*>(memchr(bytes, '\n', take));
        if (lineEnd != nullptr) take = static_cast<size_t>(lineEnd + 1 - bytes);
        PutOutput(bytes, take);
        bytes += take;
        length -= take;
        if (lineEnd != nullptr &&
            (OutputToTerminal() || OutputWaiting() >= ShowAtBytes || NowNs() - LastFlushNs >= ShowWithinNs))
            FlushOutput();
    }
}

void Append(char byte) { Append(&byte, 1); }

// A name, UTF-8, as it is shown: between NUL bytes (quoted as ls quotes it where it holds a
// control character), or as code page 437 with "?" for each character that the code page has not.
void AppendName(const char* utf8, size_t length) {
    if (HostOutputAsUtf8()) {
        Append(0);
        if (HoldsControlCharacters(utf8, length)) {
            const std::string shown = QuotedName(std::string(utf8, length));
            Append(shown.data(), shown.size());
        } else {
            Append(utf8, length);
        }
        Append(0);
        return;
    }
    for (size_t at = 0; at < length;) {
        uint32_t c = '?';
        const size_t n = DecodeUtf8(utf8 + at, length - at, c);
        uint8_t byte;
        Append(static_cast<char>(UnicodeToCp437(c, byte) ? byte : '?'));
        at += n == 0 ? 1 : n;
    }
}

void EndOfWrite(bool lineOpen) {
    LineOpen = lineOpen;
    // A break ends the run once the line is whole, after the stamps of the lines held so far
    // are written and the lines shown.
    if (BreakPending && !LineOpen && CriticalDepth > 0) FlushOutput();
    InOutput = 0;
    EndIfBreakDue();
}

}  // namespace

void HostSetEncoding(HostOptions::Encoding encoding, bool longNames) {
    LastFlushNs = NowNs();
    SetOutputMode(isatty(1) != 0, encoding == HostOptions::Encoding::Utf8, longNames);
}

void HostSetPendingWrites(bool (*write)()) { PendingWrites = write; }

void HostHoldLines() { HoldLines = true; }

bool HostOutputHeld() { return HoldLines && HostOutputHook == nullptr && !OutputToTerminal(); }

bool WriteStampsOfWaitingLines() { return PendingWrites != nullptr && PendingWrites(); }

void FlushOutput() {
    const bool held = WriteStampsOfWaitingLines();
    if (OutputWaiting() != 0) ShowBufferedOutput();
    LastFlushNs = NowNs();
    if (held) HostLeaveCritical();
    if (SyncDue()) SyncAndReport();
    WritePendingErrors();
}

void SyncAndReport() {
    std::vector<std::string> dosLines;
    SyncReportedStamps(dosLines);
    for (const std::string& line : dosLines) DosWriteOutput(line.data(), static_cast<uint16_t>(line.size()));
}

void HostShowErrorLine(const char* text, size_t length) {
    // What standard output holds comes first: a file that gets both streams keeps the order.
    InOutput = 1;
    FlushOutput();
    InOutput = 0;
    HostWriteError(text, length);
}

void DosWriteOutput(const char* bytes, uint16_t length) {
    if (HostOutputHook != nullptr) {
        KeepUnsynced(bytes, length);
        HostOutputHook(bytes, length);
        return;
    }
    InOutput = 1;
    for (uint16_t i = 0; i < length;) {
        // The bytes up to the next one that may begin a token or a name go as they are.
        uint16_t plain = i;
        while (plain < length && bytes[plain] != 0 && (bytes[plain] != '<' || TokenInName)) ++plain;
        if (plain > i) {
            Append(bytes + i, plain - i);
            i = plain;
            continue;
        }
        if (bytes[i] == 0) TokenInName = !TokenInName;
        // An argument that a line shows (a not-found line) shows as it was typed.
        const std::string* typed = nullptr;
        const size_t token = bytes[i] == '<' && !TokenInName ? TypedToken(bytes + i, length - i, typed) : 0;
        if (token != 0) {
            AppendName(typed->data(), typed->size());
            i = static_cast<uint16_t>(i + token);
            continue;
        }
        Append(bytes[i++]);
    }
    EndOfWrite(length > 0 ? bytes[length - 1] != '\n' : LineOpen);
}

void HostWriteName(const char* utf8, size_t length) {
    InOutput = 1;
    AppendName(utf8, length);
    EndOfWrite(true);
}
