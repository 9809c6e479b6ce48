// The layout numbers of a drive that the sector access and the entry rewrite work with; the drive
// geometry (drive_geometry.h) fills them.
#pragma once
#include <stdint.h>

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
    uint8_t activeFat;        // FAT32 without mirroring: the active FAT, which fatStart names; else 0
};

// The current target argument's drive.
extern DriveGeometryRecord DriveGeometry;
