// The handle method's services: open, set the time, close, and what tells whether the handle is
// the file that was found: the device check and DOS's upper-casing of names.
#include "dos_call.h"
#include "platform/dos_services.h"
#include "platform/dos_text.h"

bool DosOpenFile(const char* path, uint8_t mode, uint16_t& handle) {
    DosRegisters r{};
    r.ax = static_cast<uint16_t>(0x3D00 | mode);
    r.dx = Offset(path);
    if (RequestFails(r)) return false;
    handle = r.ax;
    return true;
}

namespace {

// The AX=57xxh stamp services of a handle: 0 or the DOS error code in LastError.
bool SetHandleStamp(uint16_t function, uint16_t handle, uint16_t time, uint16_t date) {
    DosRegisters r{};
    r.ax = function;
    r.bx = handle;
    r.cx = time;
    r.dx = date;
    LastError = RequestFails(r) ? RequestError(r) : 0;
    return LastError == 0;
}

}  // namespace

bool DosSetFileTime(uint16_t handle, uint16_t time, uint16_t date) {
    return SetHandleStamp(0x5701, handle, time, date);
}

// SI = 0: no hundredths (AX=5707h takes them in SI; our zeroed registers pass 0).
bool DosSetFileCreationTime(uint16_t handle, uint16_t time, uint16_t date) {
    return SetHandleStamp(0x5707, handle, time, date);
}

// AX=5705h takes no time word: CX must be 0.
bool DosSetFileAccessDate(uint16_t handle, uint16_t date) { return SetHandleStamp(0x5705, handle, 0, date); }

bool DosCloseFile(uint16_t handle) {
    DosRegisters r{};
    r.ax = 0x3E00;
    r.bx = handle;
    return !RequestFails(r);
}

// A handle DOS cannot describe counts as a device: the entry then goes to the sector method,
// which checks it against the search before it writes.
bool DosHandleIsDevice(uint16_t handle) {
    DosRegisters r{};
    r.ax = 0x4400;
    r.bx = handle;
    return RequestFails(r) || (r.dx & 0x80) != 0;
}

namespace {

// DOS's upper case of 80h-FFh for file names, read at the first name that needs it: the file-name
// table (AX=6504h), by which MS-DOS and FreeDOS upper-case the names they open, or the character
// table (AX=6502h) where the kernel has no file-name table, or our own table where it has neither.
constexpr uint16_t CountryUpperSize = 128;
uint8_t CountryUpper[CountryUpperSize];
uint8_t CountryUpperState = 0;  // 0 not read, 1 read, 2 not offered

// Copies the table that AX=65xxh `function` hands out; false where the kernel does not.
bool ReadUpperTable(uint16_t function) {
    // The function's number, then the far address of the table: its size word, then the bytes.
    uint8_t info[5];
    DosRegisters r{};
    r.ax = function;
    r.bx = 0xFFFF;  // the active code page
    r.dx = 0xFFFF;  // the active country
    r.cx = sizeof info;
    r.di = Offset(info);
    if (RequestFails(r) || info[0] != static_cast<uint8_t>(function)) return false;
    const uint16_t offset = LoadWord(info + 1);
    const uint16_t segment = LoadWord(info + 3);
    uint8_t size[2];
    CopyFromFar(segment, offset, size, sizeof size);
    if (LoadWord(size) < CountryUpperSize) return false;
    CopyFromFar(segment, static_cast<uint16_t>(offset + 2), CountryUpper, CountryUpperSize);
    return true;
}

}  // namespace

uint8_t DosUpperCaseChar(uint8_t c) {
    if (c < 0x80) return DosUpper(c);
    if (CountryUpperState == 0) CountryUpperState = ReadUpperTable(0x6504) || ReadUpperTable(0x6502) ? 1 : 2;
    return CountryUpperState == 1 ? CountryUpper[c - 0x80] : DosUpper(c);
}

// Every directory DOS reaches lies on a disk, or on a network drive that the program cannot stamp.
uint8_t DosSetHostDirectoryTime(const FindRecord&, uint32_t, bool) { return DirectoryOnDisk; }
