// One 512-byte directory sector moved between the disk and SectorBuffer, in whichever of three
// forms the drive takes, and the logical volume lock held around a read-modify-write.
// All of it works on the drive of DriveGeometry, which must be valid.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "platform/dos_records.h"
#include "sector_result.h"

constexpr size_t SectorSize = 512;

// The one transfer buffer: the last sector read, patched in place before it is written back.
extern uint8_t SectorBuffer[SectorSize];

// The packet of the absolute disk services' packet form and of AX=7305h (layout: Dap): the start
// sector, a count of 1, the far address of SectorBuffer.
extern uint8_t DiskAddressPacket[Dap::Size];

// False after a transfer that failed. A failure's SectorResult wraps to 0 for an error byte of
// EDh, so this, not the result, tells whether SectorBuffer holds what the sector holds.
extern bool SectorTransferOk;

void SetStartSector(uint32_t sector);

// Read sector startSector into SectorBuffer, or write SectorBuffer to it. A classic transfer that
// DOS refuses with AX=0207h (a drive of more than 65535 sectors) is made again in the packet form,
// which every later transfer then takes until the next QueryGeometry.
SectorResult ReadDirSector();
SectorResult WriteDirSector();

// Level-1 lock of the drive's logical volume and its release; outcomes are not examined.
void LockVolume();
void UnlockVolume();

// DOS's own buffers of the drive written out and dropped (DosFlushDrive): an absolute read then
// sees every change DOS made, and DOS never writes back an older copy of a sector written here.
void FlushDriveBuffers();
