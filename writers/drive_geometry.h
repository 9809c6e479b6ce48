// The layout numbers of the current target argument's drive, asked of DOS at most once per
// argument, that the sector access and the entry rewrite work with.
#pragma once
#include <stdint.h>

#include "platform/dos_services.h"

// Bits of DriveGeometryRecord::accessFlags.
constexpr uint8_t UsePacketForm = 0x01;      // absolute read/write in their packet form
constexpr uint8_t UseExtendedAccess = 0x04;  // FAT32: AX=7305h and 32-bit directory clusters

struct DriveGeometryRecord {
    uint8_t drive;         // 0 = A, as the parameter block states it
    uint32_t dataStart;    // first sector of cluster 2
    uint32_t rootStart;    // first sector of the FAT12/16 root directory
    uint8_t clusterShift;  // sectors per cluster = 1 << clusterShift
    uint8_t accessFlags;   // UsePacketForm, UseExtendedAccess
    // What following a directory's cluster chain needs:
    uint32_t fatStart;        // first sector of the FAT that DOS reads
    uint32_t fatSectors;      // sectors of one FAT
    uint32_t highestCluster;  // highest valid cluster number (clusters 2 .. highestCluster)
    uint32_t rootCluster;     // FAT32: first cluster of the root directory; else 0
    uint8_t fatBits;          // 12, 16 or 32, from the number of clusters
};

extern DriveGeometryRecord DriveGeometry;

// 0: not yet determined for the current argument; 1: failed, reported; 2: DriveGeometry valid.
constexpr uint8_t GeometryUnknown = 0;
constexpr uint8_t GeometryFailed = 1;
constexpr uint8_t GeometryValid = 2;
extern uint8_t GeometryState;

// Fills DriveGeometry for drive d (1 = A, 0 = the current drive). The classic block (AH=32h) is
// taken unless DOS refuses it or it cannot describe the volume (Enhanced DR-DOS answers on FAT32
// with a block of no clusters and no FAT); then the extended block (AX=7302h). On false only
// accessFlags has changed (to 0); the other fields must not be used.
bool QueryGeometry(uint8_t d);

// Makes DriveGeometry valid for the drive of `match` (the current match of the target argument's
// search), querying DOS only on the first call after GeometryState was reset. The first failure
// prints its line and sets LastError to 50; later calls return false silently.
bool EnsureGeometry(const FindRecord& match);
