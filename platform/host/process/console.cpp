// Process services of the Linux front end: command tail, clock, buffered output, exit, break.
#include "console.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "cp437.h"
#include "platform/dos_services.h"
#include "standard_streams.h"
#include "typed_names.h"

void (*HostOutputHook)(const char*, uint16_t) = nullptr;
void (*HostExitHook)(uint8_t) = nullptr;

namespace {

const char* TailText = "";
size_t TailLength = 0;
size_t TailTaken = 0;  // the bytes of the tail handed out as parts
bool TailKeepsBlanks = false;

// The longest part of the command tail that the program gets at once; a longer tail comes in parts.
constexpr size_t TailPartMax = 32767;
struct tm Clock = {};
bool FailedTarget = false;

// Standard output, buffered; a terminal gets each line as it ends. Elsewhere the buffer holds many
// lines, so that the stamps they report can be written together before them. The program's bytes
// are code page 437 with CR LF; as UTF-8 each CR LF becomes LF. Lines are shown once ShowAtBytes
// wait; the buffer has room beyond that for the lines that turn into longer error lines
// (HostFailLine), at most 10 bytes longer than an okay line of at least 15. A name shown as the
// user knows it (UTF-8 output only) stands in the buffer as its UTF-8 bytes between two NUL bytes,
// which the program's own bytes never hold: they pass the conversion as they are.
// 16 KB (some 300 lines of long names) a batch: a larger batch keeps more memory busy at once (its
// sector copies, its held stamps), and each page of fresh memory costs a fault; a smaller one costs
// more in locking and reading than it saves (bench/long_names.py: 16 and 8 KB about 7% faster than
// 64 and 32 KB, 4 KB slower again).
constexpr size_t ShowAtBytes = 16384;
constexpr size_t OutputBufferSize = 2 * ShowAtBytes;
char OutputBuffer[OutputBufferSize];
char Converted[OutputBufferSize * 3 + 1];
size_t OutputUsed = 0;
uint64_t OutputFlushed = 0;  // bytes that have left the buffer
bool OutputIsTerminal = false;
bool OutputAsUtf8 = true;
bool LongNames = true;     // names as the user knows them (UTF-8 output only)
bool CrPending = false;    // UTF-8: a CR whose LF may come with the next flush
bool InName = false;       // UTF-8: the conversion is inside a name's bytes
bool TokenInName = false;  // DosWriteOutput is inside a name's bytes (lines written again)
bool ReaderGone = false;   // standard output is a pipe nobody reads any more: output is dropped

volatile sig_atomic_t CriticalDepth = 0;
volatile sig_atomic_t BreakPending = 0;
// Set while the output buffer is being changed: a break then waits until the change is done.
volatile sig_atomic_t InOutput = 0;
// The program has begun a line and not yet ended it: a break waits for its end, so that no line
// is shown torn.
volatile sig_atomic_t LineOpen = 0;
// The run is ending by a break: a further break changes nothing.
volatile sig_atomic_t Ending = 0;
// A standard stream that failed other than by its reader going away (1 or 2), and why. The run
// then ends as by a break.
volatile sig_atomic_t FailedStream = 0;
volatile sig_atomic_t FailedErrno = 0;
// Lines are shown at the latest this long after the last flush, also when the buffer is not full.
constexpr int64_t ShowWithinNs = 20 * 1000 * 1000;
int64_t LastFlushNs = 0;
bool DroppingLine = false;  // the rest of a taken-back line is still to come
bool HoldLines = false;     // the program's run: writes may wait for their lines

// The lines shown since the disks were last flushed, as the program wrote them: should a flush
// fail, each okay line among them gets its error line. Flushed (and forgotten) each time this many
// bytes wait, so that it never grows without bound.
std::string Unsynced;
constexpr size_t SyncAtBytes = 4 * 1024 * 1024;
// A failed flush of the disks is a write fault: 19 + 10.
constexpr uint8_t UnsyncedError = 29;

// UTF-8: okay lines that turned into error lines leave standard output; their error lines, in the
// user's language, wait here for standard error until the lines before them are shown.
ErrorLineMaker MakeErrorLine = nullptr;
// Each by the place of its okay line in the output: a batch fails its lines from the last up.
std::vector<std::pair<uint64_t, std::string>> PendingErrors;

int64_t NowNs() {
    struct timespec t;
    // No system call: the vDSO answers; the coarse clock (a few ms steps, plenty for the 20 ms
    // within which lines are shown) reads a stored value instead of the time-stamp counter.
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool SafeToEnd() { return CriticalDepth == 0 && InOutput == 0 && !LineOpen; }

void StreamFailed(int fd, int error) {
    if (FailedStream == 0) {
        FailedStream = fd;
        FailedErrno = error;
    }
    BreakPending = 1;
}

// A reader that went away (EPIPE; SIGPIPE is ignored) never stops the run: the stamps are the
// work, the lines only report it, and later output is dropped. Any other failure (a full disk,
// an I/O error, a descriptor not open for writing) ends the run: nobody would learn what it did.
void WriteAll(const char* bytes, size_t length) {
    if (ReaderGone || FailedStream == 1) return;
    const int error = WriteFully(1, bytes, length);
    if (error == EPIPE) ReaderGone = true;
    else if (error != 0) StreamFailed(1, error);
}

// "kronset: standard output: WHY: the run ends" on standard error. Safe in a signal handler.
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

bool (*PendingWrites)() = nullptr;

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

// Room for every byte that Unsynced may hold, taken at once: appends then never move what it
// holds (a copy, and fresh pages each time it doubled). Its pages are made ready 16 KB ahead of
// the bytes, in one call for several pages, which costs about half of a fault for each (pages
// never used cost nothing); where the call fails the pages fault as usual.
constexpr size_t ReadyStep = 16 * 1024;
const char* UnsyncedRoom = nullptr;  // where the room's pages are made ready up to UnsyncedReady
size_t UnsyncedReady = 0;

void KeepUnsynced(const char* bytes, size_t length) {
    if (Unsynced.capacity() < SyncAtBytes + OutputBufferSize)
        Unsynced.reserve(SyncAtBytes + OutputBufferSize);
    if (Unsynced.data() != UnsyncedRoom) {
        UnsyncedRoom = Unsynced.data();
        UnsyncedReady = 0;
    }
    const size_t need = Unsynced.size() + length;
    if (need > UnsyncedReady && need <= Unsynced.capacity()) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size_t ready = need + ReadyStep;
        if (ready > Unsynced.capacity()) ready = Unsynced.capacity();
        const uintptr_t from = reinterpret_cast<uintptr_t>(UnsyncedRoom + UnsyncedReady) / page * page;
        const uintptr_t to = reinterpret_cast<uintptr_t>(UnsyncedRoom + ready);
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
        UnsyncedReady = ready;
    }
    Unsynced.append(bytes, length);
}

void WriteBuffer() {
    // A break's end (maybe in the signal handler) allocates nothing: it checks no flush.
    if (!Ending) KeepUnsynced(OutputBuffer, OutputUsed);
    if (!OutputAsUtf8) {
        WriteAll(OutputBuffer, OutputUsed);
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
        WriteAll(Converted, n);
    }
    OutputFlushed += OutputUsed;
    OutputUsed = 0;
}

// A line of the buffer as it is shown in UTF-8, without its line end: names between NUL bytes
// are UTF-8 already, the program's own bytes code page 437.
std::string LineAsUtf8(const char* bytes, size_t length) {
    std::string text;
    bool inName = false;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t byte = static_cast<uint8_t>(bytes[i]);
        if (byte == 0) {
            inName = !inName;
        } else if (inName) {
            text += static_cast<char>(byte);
        } else if (byte != '\r' && byte != '\n') {
            char encoded[4];
            text.append(encoded, EncodeUtf8(Cp437ToUnicode(byte), encoded));
        }
    }
    return text;
}

// UTF-8: the error line of the okay line `bytes` (as the buffer holds it) joins those waiting for
// standard error; false where the line is no okay line, or --cp437 keeps error lines in place.
bool QueueErrorLineOf(uint64_t mark, const char* bytes, size_t length, uint8_t code) {
    if (!OutputAsUtf8 || MakeErrorLine == nullptr || HostOutputHook != nullptr) return false;
    std::string error;
    if (!MakeErrorLine(LineAsUtf8(bytes, length), code, error)) return false;
    PendingErrors.emplace_back(mark, error + '\n');
    return true;
}

// The error lines waiting, on standard error, in the order of their okay lines.
void WritePendingErrors() {
    if (PendingErrors.empty()) return;
    std::vector<std::pair<uint64_t, std::string>> errors;
    errors.swap(PendingErrors);
    std::sort(errors.begin(), errors.end());
    std::string text;
    for (const auto& error : errors) text += error.second;
    HostWriteError(text.data(), text.size());
}

// The error line of an okay line ("Datei NAME okay." becomes "Fehler CODE bei Datei NAME!"),
// into `out`; its length, or 0 for a line that is no okay line.
size_t ErrorLineOf(const char* line, size_t length, uint8_t code, char* out, size_t room) {
    static const char Okay[] = " okay.\r\n";
    const size_t okay = sizeof Okay - 1;
    if (length < okay || memcmp(line + length - okay, Okay, okay) != 0) return 0;
    char prefix[16];
    size_t n = 0;
    memcpy(prefix, "Fehler ", 7);
    n = 7;
    char digits[3];
    size_t d = 0;
    do digits[d++] = static_cast<char>('0' + code % 10);
    while ((code /= 10) != 0);
    while (d > 0) prefix[n++] = digits[--d];
    memcpy(prefix + n, " bei ", 5);
    n += 5;
    const size_t total = n + (length - okay) + 3;
    if (total > room) return 0;
    memcpy(out, prefix, n);
    memcpy(out + n, line, length - okay);
    memcpy(out + n + (length - okay), "!\r\n", 3);
    return total;
}

void (*ExitFlush)() = nullptr;
bool (*SyncDisks)() = nullptr;

void FlushDisks() {
    if (ExitFlush != nullptr) ExitFlush();
}

// Each okay line of `text` (shown already) followed by its error line, as output of its own.
void ShowErrorLinesOf(const std::string& text) {
    const uint64_t first = OutputFlushed >= text.size() ? OutputFlushed - text.size() : 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        // Lines with long names may be long: room for the whole line and the error's words.
        std::string line(end - at + 32, '\0');
        if (QueueErrorLineOf(first + at, text.data() + at, end - at, UnsyncedError)) {
            at = end;
            continue;
        }
        const size_t n = ErrorLineOf(text.data() + at, end - at, UnsyncedError, &line[0], line.size());
        if (n != 0) DosWriteOutput(line.data(), static_cast<uint16_t>(n));
        at = end;
    }
}

// Flushes the disks. When that fails, the stamps reported since the last good flush may not be on
// the medium: the okay lines still waiting turn into error lines, and those already shown get
// theirs after them.
void SyncReportedStamps() {
    if (SyncDisks == nullptr || SyncDisks()) {
        Unsynced.clear();
        return;
    }
    FailedTarget = true;
    const std::string shown = Unsynced;
    Unsynced.clear();
    size_t at = 0;
    while (at < OutputUsed) {
        size_t end = at;
        while (end < OutputUsed && OutputBuffer[end] != '\n') ++end;
        if (end == OutputUsed) break;
        const size_t used = OutputUsed;
        HostFailLine(OutputFlushed + at, UnsyncedError);
        if (OutputUsed < used) continue;  // the line left the buffer
        // The line may have grown: find its end afresh.
        while (OutputBuffer[at] != '\n') ++at;
        ++at;
    }
    ShowErrorLinesOf(shown);
}

// The stamps that the buffered lines report reach the disk before the lines are shown.
void FlushOutput() {
    const bool held = PendingWrites != nullptr && PendingWrites();
    if (OutputUsed != 0) WriteBuffer();
    LastFlushNs = NowNs();
    if (held) HostLeaveCritical();
    if (Unsynced.size() >= SyncAtBytes) SyncReportedStamps();
    WritePendingErrors();
}

// The end of a run by a break: the stamps reach their disks, what the run has written is shown.
// Only called outside a critical section, where nothing is held back, and never while the buffer
// is being changed: write(), fdatasync() and _exit() are safe in a signal handler.
[[noreturn]] void EndByBreak() {
    Ending = 1;
    FlushDisks();
    if (OutputUsed != 0) WriteBuffer();
    if (FailedStream != 2) {
        std::sort(PendingErrors.begin(), PendingErrors.end());
        for (const auto& error : PendingErrors) WriteFully(2, error.second.data(), error.second.size());
    }
    NoteOutputFailure();
    _exit(255);
}

void OnBreak(int) {
    BreakPending = 1;
    if (!Ending && SafeToEnd()) EndByBreak();
}

// A part of the tail from TailTaken on, ended after a whole argument, at most TailPartMax bytes.
const char* TakeTailPart(uint16_t& length) {
    size_t end = TailLength;
    if (end - TailTaken > TailPartMax) {
        end = TailTaken + TailPartMax;
        const uint8_t separatorBelow = TailKeepsBlanks ? 0x20 : 0x21;
        size_t cut = end;
        while (cut > TailTaken && static_cast<uint8_t>(TailText[cut]) >= separatorBelow) --cut;
        if (cut > TailTaken) end = cut;
    }
    const char* part = TailText + TailTaken;
    length = static_cast<uint16_t>(end - TailTaken);
    TailTaken = end;
    return part;
}

}  // namespace

void HostSetCommandTail(const char* text, size_t length, bool keepsBlanks) {
    TailText = text;
    TailLength = length;
    TailTaken = 0;
    TailKeepsBlanks = keepsBlanks;
    FailedTarget = false;  // a new tail is a new run
}

void HostSetExitFlush(void (*flush)()) { ExitFlush = flush; }

void HostSetDiskSync(bool (*sync)()) { SyncDisks = sync; }

void HostFailLine(uint64_t mark, uint8_t code) {
    FailedTarget = true;
    if (mark < OutputFlushed || mark > OutputFlushed + OutputUsed) return;
    const size_t start = static_cast<size_t>(mark - OutputFlushed);
    size_t end = start;
    while (end < OutputUsed && OutputBuffer[end] != '\n') ++end;
    if (end == OutputUsed) return;
    ++end;
    if (QueueErrorLineOf(mark, OutputBuffer + start, end - start, code)) {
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

void HostSetPendingWrites(bool (*write)()) { PendingWrites = write; }

void HostSetErrorLineMaker(ErrorLineMaker make) { MakeErrorLine = make; }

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

bool HostOutputAsUtf8() { return OutputAsUtf8; }

void HostShowErrorLine(const char* text, size_t length) {
    // What standard output holds comes first: a file that gets both streams keeps the order.
    InOutput = 1;
    FlushOutput();
    InOutput = 0;
    HostWriteError(text, length);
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

void HostRequestBreak() { BreakPending = 1; }

void HostEndAsByBreak() {
    BreakPending = 1;
    if (Ending) _exit(255);
    EndByBreak();
}

void HostEnterCritical() { CriticalDepth = CriticalDepth + 1; }

void HostLeaveCritical() {
    if (CriticalDepth > 0) CriticalDepth = CriticalDepth - 1;
    if (BreakPending && SafeToEnd()) EndByBreak();
}

void HostWriteError(const char* text, size_t length) {
    const sig_atomic_t outer = InOutput;
    InOutput = 1;  // a break waits until the note is whole
    if (FailedStream != 2) {
        const int error = WriteFully(2, text, length);
        if (error != 0 && error != EPIPE) StreamFailed(2, error);
    }
    InOutput = outer;
    if (BreakPending && SafeToEnd()) EndByBreak();
}

bool HostStreamFailed() { return FailedStream != 0; }

bool HostBreakPending() { return BreakPending != 0; }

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

// Bytes into the buffer, as if one at a time: a full buffer is flushed before the next byte, a
// line end may flush, and the rest of a taken-back line is dropped up to its end.
void Append(const char* bytes, size_t length) {
    while (length > 0) {
        // The flush may take back the very line these bytes belong to.
        if (!DroppingLine && OutputUsed == OutputBufferSize) FlushOutput();
        if (DroppingLine) {
            const char* end = static_cast<const char*>(memchr(bytes, '\n', length));
            if (end == nullptr) return;
            DroppingLine = false;
            length -= static_cast<size_t>(end + 1 - bytes);
            bytes = end + 1;
            continue;
        }
        size_t take = std::min(length, OutputBufferSize - OutputUsed);
        const char* lineEnd = static_cast<const char*>(memchr(bytes, '\n', take));
        if (lineEnd != nullptr) take = static_cast<size_t>(lineEnd + 1 - bytes);
        memcpy(OutputBuffer + OutputUsed, bytes, take);
        OutputUsed += take;
        bytes += take;
        length -= take;
        if (lineEnd != nullptr &&
            (OutputIsTerminal || OutputUsed >= ShowAtBytes || NowNs() - LastFlushNs >= ShowWithinNs))
            FlushOutput();
    }
}

void Append(char byte) { Append(&byte, 1); }

// A name, UTF-8, as it is shown: between NUL bytes, or as code page 437 with "?" for each
// character that the code page has not.
void AppendName(const char* utf8, size_t length) {
    if (OutputAsUtf8) {
        Append(0);
        Append(utf8, length);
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
    if (BreakPending && SafeToEnd()) EndByBreak();
}

}  // namespace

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

bool HostShowsLongNames() { return OutputAsUtf8 && LongNames && HostOutputHook == nullptr; }

void HostWriteName(const char* utf8, size_t length) {
    InOutput = 1;
    AppendName(utf8, length);
    EndOfWrite(true);
}

void DosExit(uint8_t code) {
    // A run that reported a failed target ends with 1 where DOS ends it with 0.
    if (code == 0 && FailedTarget) code = 1;
    const bool held = PendingWrites != nullptr && PendingWrites();
    if (held) HostLeaveCritical();
    SyncReportedStamps();
    if (code == 0 && FailedTarget) code = 1;
    if (HostExitHook != nullptr) HostExitHook(code);
    InOutput = 1;
    FlushOutput();
    if (OutputAsUtf8 && CrPending) WriteAll("\r", 1);
    NoteOutputFailure();
    // A break that came while the last lines were written, or an output that failed, still ends
    // the run as a break.
    if (BreakPending) code = 255;
    _exit(code);
}

void DosNoteFailedTarget() { FailedTarget = true; }

// SIGINT and SIGTERM are heard the moment they come (OnBreak): nothing is left to look for.
void DosCheckBreak() {}

const char* DosCommandTail(uint16_t& length) {
    TailTaken = 0;
    return TakeTailPart(length);
}

const char* DosMoreCommandTail(uint16_t& length) {
    if (TailTaken >= TailLength) return nullptr;
    return TakeTailPart(length);
}

bool DosTailKeepsBlanks() { return TailKeepsBlanks; }
