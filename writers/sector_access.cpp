#include "sector_access.h"

#include "geometry_record.h"
#include "platform/dos_services.h"

uint8_t SectorBuffer[SectorSize];
uint8_t DiskAddressPacket[Dap::Size] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0};  // count 1 at 04h
bool SectorTransferOk = false;

namespace {

constexpr uint16_t ExtModeRead = 0x0000;
constexpr uint16_t ExtModeWriteDirectory = 0x4001;  // bit 0 write, bits 13-15 = 010b directory
constexpr uint16_t ClassicRefusedTooLarge = 0x0207;
constexpr uint8_t LockLevel = 1;
constexpr uint16_t LockPermitWrites = 0x0001;

bool PacketAddressSet = false;

// The buffer's far address is known only at run time; it is stored once.
void* Packet() {
    if (!PacketAddressSet) {
        StoreDword(DiskAddressPacket + Dap::BufferAddressOffset, DosFarAddress(SectorBuffer));
        PacketAddressSet = true;
    }
    return DiskAddressPacket;
}

SectorResult ResultOf(bool ok, uint16_t ax) {
    SectorTransferOk = ok;
    return ok ? 0 : static_cast<SectorResult>((ax & 0xFF) + 19);
}

SectorResult Transfer(bool write) {
    const uint8_t drive = DriveGeometry.drive;
    uint16_t ax = 0;
    if (DriveGeometry.accessFlags & UseExtendedAccess) {
        const uint16_t mode = write ? ExtModeWriteDirectory : ExtModeRead;
        const bool ok = DosExtAbsReadWrite(static_cast<uint8_t>(drive + 1), mode, Packet(), ax);
        return ResultOf(ok, ax);
    }
    if (!(DriveGeometry.accessFlags & UsePacketForm)) {
        const uint16_t sector = static_cast<uint16_t>(LoadDword(DiskAddressPacket + Dap::StartSectorOffset));
        const bool ok = write ? DosAbsWrite(drive, 1, sector, SectorBuffer, ax)
                              : DosAbsRead(drive, 1, sector, SectorBuffer, ax);
        if (ok || ax != ClassicRefusedTooLarge) return ResultOf(ok, ax);
        DriveGeometry.accessFlags |= UsePacketForm;
    }
    const bool ok = write ? DosAbsWrite(drive, AbsPacketForm, 0, Packet(), ax)
                          : DosAbsRead(drive, AbsPacketForm, 0, Packet(), ax);
    return ResultOf(ok, ax);
}

}  // namespace

void SetStartSector(uint32_t sector) { StoreDword(DiskAddressPacket + Dap::StartSectorOffset, sector); }

SectorResult ReadDirSector() { return Transfer(false); }
SectorResult WriteDirSector() { return Transfer(true); }

void LockVolume() {
    DosLockVolume(static_cast<uint8_t>(DriveGeometry.drive + 1), LockLevel, LockPermitWrites);
}

void UnlockVolume() { DosUnlockVolume(static_cast<uint8_t>(DriveGeometry.drive + 1)); }

void FlushDriveBuffers() { DosFlushDrive(static_cast<uint8_t>(DriveGeometry.drive + 1)); }
