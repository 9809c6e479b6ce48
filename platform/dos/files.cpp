// The handle method's three services: open, set the time, close.
#include "dos_call.h"
#include "platform/dos_services.h"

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
