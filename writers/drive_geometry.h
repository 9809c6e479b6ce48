// The layout numbers of the current target argument's drive (geometry_record.h), asked of DOS at
// most once per argument.
#pragma once
#include <stdint.h>

#include "geometry_record.h"
#include "platform/dos_services.h"

// 0: not yet determined for the current argument; 1: failed, reported; 2: DriveGeometry valid.
constexpr uint8_t GeometryUnknown = 0;
constexpr uint8_t GeometryFailed = 1;
constexpr uint8_t GeometryValid = 2;
extern uint8_t GeometryState;

// Fills DriveGeometry for drive d (1 = A, 0 = the current drive). The classic block (AH=32h) is
// taken unless DOS refuses it or it cannot describe the volume (Enhanced DR-DOS answers on FAT32
// with a block of no clusters and no FAT); then, for such a block, the volume's own boot sector
// where it is a sound FAT32 one that agrees with the block (fat32_boot_sector.h), else the
// extended block (AX=7302h). On false accessFlags is 0 and the other fields must not be used.
bool QueryGeometry(uint8_t d);

// Makes DriveGeometry valid for the drive of `match` (the current match of the target argument's
// search), querying DOS only on the first call after GeometryState was reset. The first failure
// prints its line and sets LastError to 50; later calls return false silently.
bool EnsureGeometry(const FindRecord& match);
