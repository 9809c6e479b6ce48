#include "output_buffer.h"

#include <string.h>

#include <string>

#include "error_lines.h"
#include "platform/host/process/break_state.h"
#include "platform/host/process/cp437.h"
#include "platform/host/process/output_streams.h"
#include "platform/host/process/run_outcome.h"
#include "unsynced_lines.h"

void (*HostOutputHook)(const char*, uint16_t) = nullptr;

namespace {

static_assert(OutputBufferSize <= UnsyncedSlack, "the kept lines have room for a full buffer");

char OutputBuffer[OutputBufferSize];
char Converted[OutputBufferSize * 3 + 1];
size_t OutputUsed = 0;
uint64_t OutputFlushed = 0;  // bytes that have left the buffer
bool OutputIsTerminal = false;
bool OutputAsUtf8 = true;
bool LongNames = true;      // names as the user knows them (UTF-8 output only)
bool CrPending = false;     // UTF-8: a CR whose LF may come with the next flush
bool InName = false;        // UTF-8: the conversion is inside a name's bytes
bool DroppingLine = false;  // the rest of a taken-back line is still to come

}  // namespace

void SetOutputMode(bool terminal, bool asUtf8, bool longNames) {
    OutputIsTerminal = terminal;
    OutputAsUtf8 = asUtf8;
    LongNames = longNames;
}

bool OutputToTerminal() { return OutputIsTerminal; }

bool HostOutputAsUtf8() { return OutputAsUtf8; }

bool HostShowsLongNames() { return OutputAsUtf8 && LongNames && HostOutputHook == nullptr; }

bool ErrorLinesInUtf8() { return OutputAsUtf8 && HostOutputHook == nullptr; }

size_t OutputWaiting() { return OutputUsed; }

size_t OutputRoom() { return OutputBufferSize - OutputUsed; }

void PutOutput(const char* bytes, size_t length) {
    memcpy(OutputBuffer + OutputUsed, bytes, length);
    OutputUsed += length;
}

bool DroppingRetractedLine() { return DroppingLine; }

void RetractedLineEnded() { DroppingLine = false; }

void ShowBufferedOutput() {
    // A break's end (maybe in the signal handler) allocates nothing: it checks no flush.
    if (!Ending) KeepUnsynced(OutputBuffer, OutputUsed);
    if (!OutputAsUtf8) {
        WriteStandardOutput(OutputBuffer, OutputUsed);
    } else {
        size_t n = 0;
        for (size_t i = 0; i < OutputUsed; ++i) {
            const uint8_t byte = static_cast<uint8_t>(OutputBuffer[i]);
            // Most bytes are ASCII, which UTF-8 keeps as it is.
            if (byte > 0 && byte < 0x80 && byte != '\r' && !CrPending && !InName) {
                Converted[n++] = static_cast<char>(byte);
                continue;
            }
            if (byte == 0) {
                InName = !InName;
                continue;
            }
            if (InName) {
                Converted[n++] = static_cast<char>(byte);
                continue;
            }
            if (CrPending && byte != '\n') Converted[n++] = '\r';
            CrPending = byte == '\r';
            if (!CrPending) n += EncodeUtf8(Cp437ToUnicode(byte), Converted + n);
        }
        WriteStandardOutput(Converted, n);
    }
    OutputFlushed += OutputUsed;
    OutputUsed = 0;
}

void EndUtf8Output() {
    if (OutputAsUtf8 && CrPending) WriteStandardOutput("\r", 1);
}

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

void HostFailLine(uint64_t mark, uint8_t code) {
    MarkRunFailed();
    if (mark < OutputFlushed || mark > OutputFlushed + OutputUsed) return;
    const size_t start = static_cast<size_t>(mark - OutputFlushed);
    size_t end = start;
    while (end < OutputUsed && OutputBuffer[end] != '\n') ++end;
    if (end == OutputUsed) return;
    ++end;
    if (ErrorLinesInUtf8() && QueueErrorLineOf(mark, OutputBuffer + start, end - start, code)) {
        HostRetractLine(mark);
        return;
    }
    std::string line(end - start + 32, '\0');
    const size_t n = ErrorLineOf(OutputBuffer + start, end - start, code, &line[0], line.size());
    if (n == 0 || OutputUsed - (end - start) + n > OutputBufferSize) return;
    memmove(OutputBuffer + start + n, OutputBuffer + end, OutputUsed - end);
    memcpy(OutputBuffer + start, line.data(), n);
    OutputUsed = OutputUsed - (end - start) + n;
}

void FailWaitingLines(uint8_t code) {
    size_t at = 0;
    while (at < OutputUsed) {
        size_t end = at;
        while (end < OutputUsed && OutputBuffer[end] != '\n') ++end;
        if (end == OutputUsed) break;
        const size_t used = OutputUsed;
        HostFailLine(OutputFlushed + at, code);
        if (OutputUsed < used) continue;  // the line left the buffer
        // The line may have grown: find its end afresh.
        while (OutputBuffer[at] != '\n') ++at;
        ++at;
    }
}
