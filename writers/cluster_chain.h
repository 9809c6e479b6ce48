// Where entry N of a directory lies on the disk: the directory's cluster chain followed through
// the FAT, read sector by sector with the same absolute access as the entry itself.
#pragma once
#include <stdint.h>

#include "platform/dos_services.h"
#include "sector_result.h"

// Sets startSector to the sector that holds the entry `match` describes, for the current
// DriveGeometry. The FAT12/16 root directory is one stretch of sectors; every other directory
// (on FAT32 the root too, which a search may report as cluster 0) is followed from its first
// cluster to the one that holds the entry. False when that fails: LastError holds a FAT read's
// SectorResult, BrokenChainResult, or OtherFatResult where only the first of unmirrored FATs leads
// to the entry. SectorBuffer is used for the FAT sectors.
bool LocateDirEntry(const FindRecord& match);
