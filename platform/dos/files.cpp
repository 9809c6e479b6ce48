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

bool DosSetFileTime(uint16_t handle, uint16_t time, uint16_t date) {
    DosRegisters r{};
    r.ax = 0x5701;
    r.bx = handle;
    r.cx = time;
    r.dx = date;
    LastError = RequestFails(r) ? RequestError(r) : 0;
    return LastError == 0;
}

bool DosSetFileCreationTime(uint16_t handle, uint16_t time, uint16_t date) {
    DosRegisters r{};
    r.ax = 0x5707;
    r.bx = handle;
    r.cx = time;
    r.dx = date;
    r.si = 0;
    LastError = RequestFails(r) ? RequestError(r) : 0;
    return LastError == 0;
}

bool DosSetFileAccessDate(uint16_t handle, uint16_t date) {
    DosRegisters r{};
    r.ax = 0x5705;
    r.bx = handle;
    r.dx = date;
    LastError = RequestFails(r) ? RequestError(r) : 0;
    return LastError == 0;
}

bool DosCloseFile(uint16_t handle) {
    DosRegisters r{};
    r.ax = 0x3E00;
    r.bx = handle;
    return !RequestFails(r);
}
