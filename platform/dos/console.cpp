// Standard output, the command tail, the clock and the end of the run.
#include "dos_call.h"
#include "platform/dos_services.h"

// The command tail in our PSP (placed at 80h by the linker script): a length byte, then the text.
extern "C" const uint8_t DosPspCommandTail[128];

namespace {

constexpr uint16_t OutputBufferSize = 128;
char OutputBuffer[OutputBufferSize];
uint16_t OutputUsed = 0;
// Standard output is a character device (the screen, a printer, AUX): each line goes out as it
// ends. A file or a pipe gets whole buffers.
bool OutputIsDevice = false;
// Its device information (AX=4400h); bit 5: raw mode.
uint16_t OutputDeviceInfo = 0;
constexpr uint16_t RawMode = 0x20;

}  // namespace

void InitConsole() {
    DosRegisters r{};
    r.ax = 0x4400;  // IOCTL: get device information of handle 1
    r.bx = 1;
    DosCall21(&r);
    OutputIsDevice = (r.flags & CarryFlag) == 0 && (r.dx & 0x80) != 0;
    OutputDeviceInfo = r.dx;
}

namespace {

void SetOutputDeviceInfo(uint16_t info) {
    DosRegisters r{};
    r.ax = 0x4401;
    r.bx = 1;
    r.dx = info & 0xFF;
    DosCall21(&r);
}

void WriteOut(uint16_t count) {
    // A device in cooked mode has DOS look for Ctrl-C while it writes, with BREAK OFF too, and
    // its "^C" would land inside the line (MS-DOS 4.00, Enhanced DR-DOS). In raw mode it does not;
    // the run looks for the key between entries (DosCheckBreak), where a line begins. A text with
    // a tab (the help pages) stays cooked, where DOS expands the tab.
    bool raw = OutputIsDevice && (OutputDeviceInfo & RawMode) == 0;
    for (uint16_t k = 0; k < count; ++k)
        if (OutputBuffer[k] == '\t') raw = false;
    if (raw) SetOutputDeviceInfo(OutputDeviceInfo | RawMode);
    DosRegisters r{};
    r.ax = 0x4000;
    r.bx = 1;
    r.cx = count;
    r.dx = Offset(OutputBuffer);
    DosCall21(&r);
    if (raw) SetOutputDeviceInfo(OutputDeviceInfo);
}

// A full buffer goes out up to its last line end, so that every write holds whole lines and
// nothing the kernel prints between two writes (its "^C") lands inside a line.
void FlushWholeLines() {
    uint16_t whole = OutputUsed;
    while (whole > 0 && OutputBuffer[whole - 1] != '\n') --whole;
    if (whole == 0) whole = OutputUsed;  // one line longer than the buffer
    WriteOut(whole);
    OutputUsed = static_cast<uint16_t>(OutputUsed - whole);
    for (uint16_t k = 0; k < OutputUsed; ++k) OutputBuffer[k] = OutputBuffer[whole + k];
}

}  // namespace

void FlushOutput() {
    if (OutputUsed != 0) WriteOut(OutputUsed);
    OutputUsed = 0;
}

void DosWriteOutput(const char* bytes, uint16_t length) {
    // A break is honoured only where a line begins: a line is never cut short by it.
    if (OutputUsed == 0 || OutputBuffer[OutputUsed - 1] == '\n') HonourBreak();
    for (uint16_t i = 0; i < length; ++i) {
        OutputBuffer[OutputUsed++] = bytes[i];
        if (OutputIsDevice && bytes[i] == '\n') {
            FlushOutput();
        } else if (OutputUsed == OutputBufferSize) {
            FlushWholeLines();
        }
    }
}

// DOS shows every line in German or from the catalogue that LANG names, on standard output
// (ExpandMessage's rules, written small).
void DosShowMessage(Message message, const char* german, const MessageArgument* arguments) {
    if (message == Message::Usage || message == Message::LongHelp) {
        for (const char* line = TranslatedText(message, german, nullptr); line != nullptr;) {
            uint16_t length = 0;
            while (line[length] != 0) ++length;
            DosWriteOutput(line, length);
            line = TranslatedText(message, german, line);
            if (line == nullptr) return DosWriteOutput("\r\n", 2);
            DosWriteOutput("\r\n", 2);
        }
    } else {
        german = TranslatedText(message, german, nullptr);
    }
    char digits[5];
    for (const char* c = german; *c != 0; ++c) {
        const char* chars = c;
        uint16_t length = 1;
        if (c[0] == '%' && c[1] >= '1' && c[1] <= '9') {
            const MessageArgument& argument = arguments[*++c - '1'];
            chars = argument.text;
            length = argument.length;
            if (chars == nullptr) {
                uint16_t value = length;
                chars = digits + 5;
                do {
                    *const_cast<char*>(--chars) = static_cast<char>('0' + value % 10);
                    value = static_cast<uint16_t>(value / 10);
                } while (value != 0);
                length = static_cast<uint16_t>(digits + 5 - chars);
            } else if (length == UntilNul) {
                for (length = 0; chars[length] != 0;) ++length;
            }
        }
        DosWriteOutput(chars, length);
    }
    DosWriteOutput("\r\n", 2);
}

void DosCheckBreak() {
    DosRegisters r{};
    r.ax = 0x0B00;
    DosCall21(&r);
    HonourBreak();
}

void DosExit(uint8_t code) {
    // The map first: output redirected to a file on the current drive then goes out without a
    // prompt when the run has claimed the current drive's other letter.
    RestoreLogicalDrives();
    FlushOutput();
    // A break that could not be honoured yet (it came during the last request) still ends the
    // run as a break.
    if (BreakPending()) code = 255;
    DosRegisters r{};
    r.ax = static_cast<uint16_t>(0x4C00 | code);
    DosCall21(&r);
    __builtin_unreachable();
}

const char* DosCommandTail(uint16_t& length) {
    length = DosPspCommandTail[0] < 127 ? DosPspCommandTail[0] : 127;
    return reinterpret_cast<const char*>(DosPspCommandTail + 1);
}

// The PSP holds the whole command tail.
const char* DosMoreCommandTail(uint16_t&) { return nullptr; }

bool DosTailKeepsBlanks() { return false; }

// On DOS a run with failed targets still ends with exit code 0, as it always has.
void DosNoteFailedTarget() {}

void DosGetDate(uint16_t& year, uint8_t& month, uint8_t& day, uint8_t& weekday) {
    HonourBreak();
    DosRegisters r{};
    r.ax = 0x2A00;
    DosCall21(&r);
    year = r.cx;
    month = static_cast<uint8_t>(r.dx >> 8);
    day = static_cast<uint8_t>(r.dx);
    weekday = static_cast<uint8_t>(r.ax);
}

void DosGetTime(uint8_t& hour, uint8_t& minute, uint8_t& second, uint8_t& hundredths) {
    HonourBreak();
    DosRegisters r{};
    r.ax = 0x2C00;
    DosCall21(&r);
    hour = static_cast<uint8_t>(r.cx >> 8);
    minute = static_cast<uint8_t>(r.cx);
    second = static_cast<uint8_t>(r.dx >> 8);
    hundredths = static_cast<uint8_t>(r.dx);
}
