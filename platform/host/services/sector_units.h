// The program reaches every volume in sectors of 512 bytes, as DOS would present it: a volume
// made with logical sectors of 1024, 2048 or 4096 bytes (EFI partitions on 4K-native disks are
// made so) shows its parameter blocks, absolute sector numbers and transfers in 512-byte units.
#pragma once
#include "platform/host/fat/fat_volume.h"

constexpr uint32_t PresentedSectorBytes = 512;

// The layout with every sector number and count in 512-byte units; the cluster numbers, entry
// counts and byte sizes stay as they are.
inline FatLayout PresentedLayout(const FatLayout& l) {
    const uint32_t factor = l.bytesPerSector / PresentedSectorBytes;
    if (factor <= 1) return l;
    uint8_t shift = 0;
    while ((1u << shift) < factor) ++shift;
    // A number that 32 (or 16) bits cannot hold in 512-byte units is held at the largest value:
    // sectors past 2 TiB are not reached, and a field the blocks cannot hold reads as full.
    auto scale = [shift](uint32_t sectors, uint32_t largest) {
        const uint64_t units = uint64_t(sectors) << shift;
        return static_cast<uint32_t>(units > largest ? largest : units);
    };
    FatLayout p = l;
    p.bytesPerSector = PresentedSectorBytes;
    p.clusterShift = static_cast<uint8_t>(l.clusterShift + shift);
    p.reservedSectors = static_cast<uint16_t>(scale(l.reservedSectors, 0xFFFF));
    p.totalSectors = scale(l.totalSectors, 0xFFFFFFFF);
    p.fatSectors = scale(l.fatSectors, 0xFFFFFFFF);
    p.rootStart = scale(l.rootStart, 0xFFFFFFFF);
    p.rootSectors = scale(l.rootSectors, 0xFFFFFFFF);
    p.dataStart = scale(l.dataStart, 0xFFFFFFFF);
    if (l.fsInfoSector != 0xFFFF) p.fsInfoSector = static_cast<uint16_t>(scale(l.fsInfoSector, 0xFFFF));
    if (l.backupBootSector != 0xFFFF)
        p.backupBootSector = static_cast<uint16_t>(scale(l.backupBootSector, 0xFFFF));
    return p;
}
