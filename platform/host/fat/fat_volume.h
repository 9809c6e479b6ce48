// A FAT volume: its layout as the boot sector's BPB states it, validated before any use, and
// bounded reads and writes of its bytes.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

enum class FatType : uint8_t { Fat12, Fat16, Fat32 };

struct FatLayout {
    FatType type = FatType::Fat12;
    uint16_t bytesPerSector = 0;
    uint8_t sectorsPerCluster = 0;
    uint8_t clusterShift = 0;  // log2 of sectorsPerCluster
    uint16_t reservedSectors = 0;
    uint8_t fatCount = 0;
    uint16_t rootEntries = 0;  // FAT12/16
    uint32_t totalSectors = 0;
    uint32_t fatSectors = 0;  // sectors of one FAT
    uint8_t media = 0;
    uint8_t activeFat = 0;           // the FAT that is read
    uint16_t extFlags = 0;           // FAT32 mirroring flags
    uint16_t fsInfoSector = 0xFFFF;  // FAT32, FFFFh for none
    uint16_t backupBootSector = 0xFFFF;
    uint32_t rootStart = 0;  // first root-directory sector (FAT12/16)
    uint32_t rootSectors = 0;
    uint32_t dataStart = 0;     // first sector of cluster 2
    uint32_t clusterCount = 0;  // data clusters: valid numbers are 2 .. clusterCount + 1
    uint32_t rootCluster = 0;   // FAT32
    uint32_t clusterBytes = 0;

    uint32_t MaxCluster() const { return clusterCount + 1; }
    bool IsDataCluster(uint32_t c) const { return c >= 2 && c <= MaxCluster(); }
    uint64_t SectorOffset(uint32_t sector) const { return uint64_t(sector) * bytesPerSector; }
    uint64_t ClusterOffset(uint32_t c) const {
        return SectorOffset(dataStart) + uint64_t(c - 2) * clusterBytes;
    }
};

// Reads and checks the BPB of the boot sector (its first 512 bytes). `available` is the number
// of bytes the volume may occupy. On failure `why` says what is wrong; `note`, when given, gets
// what the user should be told about how the volume is read (empty when nothing).
bool ParseBootSector(const uint8_t* sector, uint64_t available, FatLayout& layout, std::string& why,
                     std::string* note = nullptr);

struct FatVolume {
    char letter = '?';    // the drive letter it is mapped to, for messages
    int image = -1;       // the ImageFile that holds it
    uint64_t offset = 0;  // byte offset of the volume in the image
    FatLayout layout;
    bool damageReported = false;
    uint64_t Bytes() const { return uint64_t(layout.totalSectors) * layout.bytesPerSector; }
};

// Critical-error code that the services report for a damaged file system ("data error").
constexpr uint8_t DamagedVolumeCode = 4;

// Reads of volume data by the INT 21h services: through the block cache, counted by the fault
// plan. `offset` is relative to the volume and must be 512-aligned; the block must lie inside.
const uint8_t* ServiceReadBlock(const FatVolume& volume, uint64_t offset, uint8_t& code);
// Straight reads and writes of volume bytes, bounded by the volume.
bool VolumeRead(const FatVolume& volume, uint64_t offset, void* buffer, size_t length, uint8_t& code);
bool VolumeWrite(const FatVolume& volume, uint64_t offset, const void* buffer, size_t length, uint8_t& code);
// Tells the user once per volume that it is damaged; returns DamagedVolumeCode.
uint8_t ReportDamage(FatVolume& volume, const std::string& what);
