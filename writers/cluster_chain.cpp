#include "cluster_chain.h"

#include "drive_geometry.h"
#include "sector_access.h"

namespace {

// Shifting within 32 bits: a damaged shift of 32 or more leaves nothing.
uint32_t ShiftLeft(uint32_t value, uint8_t shift) { return shift < 32 ? value << shift : 0; }

bool InVolume(uint32_t cluster) { return cluster >= 2 && cluster <= DriveGeometry.highestCluster; }

bool Broken() {
    LastError = BrokenChainResult;
    return false;
}

// Reads FAT bytes through SectorBuffer, a sector only when the next byte lies in another one.
struct FatReader {
    uint32_t fatStart;
    uint32_t loaded = 0;
    bool valid = false;

    bool Byte(uint32_t offset, uint8_t& byte) {
        const uint32_t index = offset / SectorSize;
        if (index >= DriveGeometry.fatSectors) return Broken();
        if (!valid || loaded != index) {
            valid = false;
            SetStartSector(fatStart + index);
            LastError = ReadDirSector();
            if (LastError != 0 || !SectorTransferOk) return false;
            loaded = index;
            valid = true;
        }
        byte = SectorBuffer[offset % SectorSize];
        return true;
    }

    // The FAT entry of `cluster`; a FAT12 entry may straddle two sectors.
    bool Entry(uint32_t cluster, uint32_t& next) {
        const uint8_t bits = DriveGeometry.fatBits;
        const uint32_t offset = bits == 12 ? cluster + cluster / 2 : cluster * (bits / 8u);
        uint8_t b[4] = {0, 0, 0, 0};
        for (uint8_t k = 0; k < (bits == 32 ? 4 : 2); ++k)
            if (!Byte(offset + k, b[k])) return false;
        next = LoadDword(b);
        if (bits == 12) next = (cluster & 1) ? (next >> 4) & 0x0FFF : next & 0x0FFF;
        else if (bits == 32) next &= 0x0FFFFFFF;
        return true;
    }
};

bool IsEndOfChain(uint32_t value) {
    const uint8_t bits = DriveGeometry.fatBits;
    return value >= (bits == 12 ? 0x0FF8u : bits == 16 ? 0xFFF8u : 0x0FFFFFF8u);
}

// Follows the chain from `first` for `hops` links. Beyond them the walk goes on for up to twice
// as many links, until the chain ends, only to meet a circle among the clusters already passed
// (a circle is met within three times the length of the walk that runs into it). The FAT read is
// the one that starts at sector `fatStart`.
bool FollowChain(uint32_t fatStart, uint32_t first, uint32_t hops, uint32_t& cluster) {
    if (!InVolume(first)) return Broken();
    FatReader fat{fatStart};
    cluster = first;
    uint32_t at = first, mark = first, power = 1, sinceMark = 0;
    for (uint32_t step = 1; step <= 3 * hops; ++step) {
        uint32_t next;
        if (!fat.Entry(at, next)) return false;
        if (IsEndOfChain(next) || !InVolume(next)) {
            if (step <= hops) return Broken();
            break;
        }
        at = next;
        if (at == mark) return Broken();
        if (++sinceMark == power) {
            mark = at;
            power *= 2;
            sinceMark = 0;
        }
        if (step == hops) cluster = at;
    }
    return true;
}

}  // namespace

bool LocateDirEntry(const FindRecord& match) {
    const uint32_t sectorInDirectory = match.entryIndex() / DirEntry::PerSector;
    // Only on FAT32 is the word at 11h the cluster's high half; elsewhere DOS leaves anything there.
    const bool fat32 = DriveGeometry.fatBits == 32;
    uint32_t first = fat32 ? match.dirCluster32() : match.dirCluster();
    if (first == 0) {
        if (!fat32) {
            SetStartSector(DriveGeometry.rootStart + sectorInDirectory);
            return true;
        }
        // Some DOS reports the FAT32 root directory as cluster 0.
        first = DriveGeometry.rootCluster;
    }
    const uint8_t shift = DriveGeometry.clusterShift;
    const uint32_t hops = shift < 16 ? sectorInDirectory >> shift : 0;
    uint32_t cluster;
    if (!FollowChain(DriveGeometry.fatStart, first, hops, cluster)) {
        const uint32_t firstFat = DriveGeometry.fatStart - DriveGeometry.activeFat * DriveGeometry.fatSectors;
        if (LastError == BrokenChainResult && DriveGeometry.activeFat != 0 &&
            FollowChain(firstFat, first, hops, cluster))
            LastError = OtherFatResult;
        return false;
    }
    const uint32_t sectorInCluster = sectorInDirectory - ShiftLeft(hops, shift);
    SetStartSector(ShiftLeft(cluster - 2u, shift) + DriveGeometry.dataStart + sectorInCluster);
    return true;
}
