// Drive parameter blocks, the logical volume lock and absolute sector access.
#include "dos_call.h"
#include "platform/dos_services.h"

uint8_t DosGetDpb(uint8_t drive, uint8_t block[DpbSize]) {
    DosRegisters r{};
    r.ax = 0x3200;
    r.dx = drive;
    RequestFails(r);
    // A critical error answered with "fail" leaves AL = FFh, as does an invalid drive.
    const uint8_t status = static_cast<uint8_t>(r.ax);
    if (status == 0) CopyFromFar(r.ds, r.bx, block, DpbSize);
    return status;
}

bool DosGetExtDpb(uint8_t drive, uint8_t* buffer, uint16_t length) {
    DosRegisters r{};
    r.ax = 0x7302;
    r.cx = length;
    r.dx = drive;
    r.si = 0xF1A6;
    r.di = Offset(buffer);
    // A DOS without the call leaves the carry that was set for it, or answers AX=7300h.
    return !RequestFails(r) && r.ax != 0x7300;
}

void DosLockVolume(uint8_t drive, uint8_t level, uint16_t permissions) {
    DosRegisters r{};
    r.ax = 0x440D;
    r.bx = static_cast<uint16_t>(level << 8 | drive);
    r.cx = 0x084A;
    r.dx = permissions;
    RequestFails(r);
    EnterCriticalSection();
}

void DosUnlockVolume(uint8_t drive) {
    DosRegisters r{};
    r.ax = 0x440D;
    r.bx = drive;
    r.cx = 0x086A;
    DosCall21(&r);
    LeaveCriticalSection();
}

void DosFlushDrive(uint8_t drive) {
    // DOS 7 and the DOS box of Windows 9x: AX=710Dh CX=0001h writes the drive's dirty buffers and
    // drops its cached sectors (its cache included), leaving other drives alone. Older kernels,
    // FreeDOS and Enhanced DR-DOS refuse it (carry, AX=7100h); there AH=0Dh (disk reset) does the
    // same for every drive.
    DosRegisters r{};
    r.ax = 0x710D;
    r.cx = 0x0001;
    r.dx = drive;
    DosCall21(&r);
    if ((r.flags & CarryFlag) == 0 && r.ax != 0x7100) return;
    r = DosRegisters{};
    r.ax = 0x0D00;
    DosCall21(&r);
}

namespace {

bool AbsoluteTransfer(bool write, uint8_t drive, uint16_t count, uint16_t sector, void* buffer,
                      uint16_t& ax) {
    HonourBreak();
    DosRegisters r{};
    r.ax = drive;
    r.bx = Offset(buffer);
    r.cx = count;
    r.dx = sector;
    if (write) DosCall26(&r);
    else DosCall25(&r);
    ax = r.ax;
    return (r.flags & CarryFlag) == 0;
}

}  // namespace

bool DosAbsRead(uint8_t drive, uint16_t count, uint16_t sector, void* buffer, uint16_t& ax) {
    return AbsoluteTransfer(false, drive, count, sector, buffer, ax);
}

bool DosAbsWrite(uint8_t drive, uint16_t count, uint16_t sector, void* buffer, uint16_t& ax) {
    return AbsoluteTransfer(true, drive, count, sector, buffer, ax);
}

bool DosExtAbsReadWrite(uint8_t drive, uint16_t mode, void* packet, uint16_t& ax) {
    DosRegisters r{};
    r.ax = 0x7305;
    r.bx = Offset(packet);
    r.cx = 0xFFFF;
    r.dx = drive;
    r.si = mode;
    const bool failed = RequestFails(r) || r.ax == 0x7300;
    ax = r.ax;
    return !failed;
}

uint32_t DosFarAddress(const void* object) {
    return Offset(object) | static_cast<uint32_t>(DataSegment()) << 16;
}
