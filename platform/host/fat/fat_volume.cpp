#include "fat_volume.h"

#include "image_file.h"
#include "platform/byte_order.h"
#include "platform/host/process/host_report.h"
#include "platform/host/testing/fault_plan.h"

namespace {

bool Fail(std::string& why, const std::string& text) {
    why = text;
    return false;
}

int Log2(uint32_t value) {
    int shift = 0;
    while ((1u << shift) < value) ++shift;
    return (1u << shift) == value ? shift : -1;
}

}  // namespace

bool ParseBootSector(const uint8_t* s, uint64_t available, FatLayout& l, std::string& why,
                     std::string* note) {
    if (s[0] != 0xEB && s[0] != 0xE9) return Fail(why, "no FAT boot sector (no jump instruction)");
    l = FatLayout();
    l.bytesPerSector = LoadWord(s + 11);
    l.sectorsPerCluster = s[13];
    l.reservedSectors = LoadWord(s + 14);
    l.fatCount = s[16];
    l.rootEntries = LoadWord(s + 17);
    l.media = s[21];
    const uint16_t totalSectors16 = LoadWord(s + 19);
    const uint16_t fatSectors16 = LoadWord(s + 22);
    const uint32_t totalSectors32 = LoadDword(s + 32);

    const uint16_t bps = l.bytesPerSector;
    if (bps != 512 && bps != 1024 && bps != 2048 && bps != 4096) {
        return Fail(why, "bytes per sector " + std::to_string(bps) + " (not 512, 1024, 2048 or 4096)");
    }
    const int shift = Log2(l.sectorsPerCluster);
    if (l.sectorsPerCluster == 0 || shift < 0) {
        return Fail(why,
                    "sectors per cluster " + std::to_string(l.sectorsPerCluster) + " (not a power of two)");
    }
    l.clusterShift = static_cast<uint8_t>(shift);
    l.clusterBytes = uint32_t(bps) << shift;
    if (l.reservedSectors == 0) return Fail(why, "no reserved sectors");
    if (l.fatCount == 0) return Fail(why, "no FAT");
    l.totalSectors = totalSectors16 != 0 ? totalSectors16 : totalSectors32;
    if (l.totalSectors == 0) return Fail(why, "total sector count 0");
    if (uint64_t(l.totalSectors) * bps > available) {
        return Fail(why, "volume of " + std::to_string(uint64_t(l.totalSectors) * bps) +
                             " bytes larger than its file or partition (" + std::to_string(available) +
                             " bytes)");
    }

    const bool fat32Bpb = fatSectors16 == 0;
    l.fatSectors = fat32Bpb ? LoadDword(s + 36) : fatSectors16;
    if (l.fatSectors == 0) return Fail(why, "FAT size 0");
    l.rootSectors = static_cast<uint32_t>((uint32_t(l.rootEntries) * 32 + bps - 1) / bps);

    const uint64_t rootStart = uint64_t(l.reservedSectors) + uint64_t(l.fatCount) * l.fatSectors;
    const uint64_t dataStart = rootStart + l.rootSectors;
    if (dataStart >= l.totalSectors) return Fail(why, "no room for a data area");
    l.rootStart = static_cast<uint32_t>(rootStart);
    l.dataStart = static_cast<uint32_t>(dataStart);
    l.clusterCount = (l.totalSectors - l.dataStart) >> shift;
    if (l.clusterCount == 0) return Fail(why, "no data cluster");

    // The FAT type as Linux's vfat decides it: FAT32 where the boot sector has the FAT32 form
    // (no 16-bit FAT size), else FAT12 up to 4084 clusters and FAT16 above. The cluster-count rule
    // alone (FAT32 from 65,525 clusters) agrees on every volume that DOS made; where it does not,
    // the volume is read as Linux reads it, and the note says so.
    l.type = fat32Bpb ? FatType::Fat32 : l.clusterCount < 4085 ? FatType::Fat12 : FatType::Fat16;
    if (l.type == FatType::Fat32 && l.clusterCount < 65525 && note != nullptr) {
        *note = "FAT32 boot sector with " + std::to_string(l.clusterCount) +
                " clusters, where the cluster count alone would make it FAT" +
                (l.clusterCount < 4085 ? "12" : "16") + ": read as FAT32, as Linux reads it";
    }
    if (l.type == FatType::Fat16 && l.clusterCount > 65524) {
        return Fail(why, "FAT12/16 boot sector with " + std::to_string(l.clusterCount) +
                             " clusters, more than FAT16 holds");
    }
    if (l.type == FatType::Fat32) {
        if (l.rootEntries != 0) return Fail(why, "FAT32 boot sector with root directory entries");
        if (l.clusterCount > 0x0FFFFFF5) return Fail(why, "too many clusters for FAT32");
        if (LoadWord(s + 42) != 0) return Fail(why, "unknown FAT32 version");
        l.extFlags = LoadWord(s + 40);
        if (l.extFlags & 0x80) l.activeFat = static_cast<uint8_t>(l.extFlags & 0x0F);
        if (l.activeFat >= l.fatCount) return Fail(why, "active FAT beyond the FAT count");
        l.rootCluster = LoadDword(s + 44);
        if (!l.IsDataCluster(l.rootCluster)) return Fail(why, "root directory cluster out of range");
        l.fsInfoSector = LoadWord(s + 48);
        l.backupBootSector = LoadWord(s + 50);
        if (l.fsInfoSector == 0 || l.fsInfoSector >= l.reservedSectors) l.fsInfoSector = 0xFFFF;
        if (l.backupBootSector == 0 || l.backupBootSector >= l.reservedSectors) l.backupBootSector = 0xFFFF;
    } else {
        if (l.rootEntries == 0) return Fail(why, "no root directory entries");
    }

    const uint32_t bitsPerEntry = l.type == FatType::Fat12 ? 12 : l.type == FatType::Fat16 ? 16 : 32;
    if (uint64_t(l.fatSectors) * bps * 8 / bitsPerEntry < uint64_t(l.clusterCount) + 2) {
        return Fail(why, "FAT too small for the cluster count");
    }
    return true;
}

const uint8_t* ServiceReadBlock(const FatVolume& volume, uint64_t offset, uint8_t& code) {
    FaultPlan& plan = TheFaultPlan;
    if (++plan.serviceReads == plan.failServiceRead) {
        code = plan.serviceReadCode;
        return nullptr;
    }
    if (offset + ImageBlockSize > volume.Bytes()) {
        code = 8;
        return nullptr;
    }
    return CachedImageBlock(volume.image, volume.offset + offset, code);
}

bool VolumeRead(const FatVolume& volume, uint64_t offset, void* buffer, size_t length, uint8_t& code) {
    if (offset > volume.Bytes() || length > volume.Bytes() - offset) {
        code = 8;
        return false;
    }
    return ReadImage(volume.image, volume.offset + offset, buffer, length, code);
}

bool VolumeWrite(const FatVolume& volume, uint64_t offset, const void* buffer, size_t length, uint8_t& code) {
    if (offset > volume.Bytes() || length > volume.Bytes() - offset) {
        code = 8;
        return false;
    }
    return WriteImage(volume.image, volume.offset + offset, buffer, length, code);
}

uint8_t ReportDamage(FatVolume& volume, const std::string& what) {
    if (!volume.damageReported) {
        HostReport("%c: damaged file system: %s", volume.letter, what.c_str());
        volume.damageReported = true;
    }
    return DamagedVolumeCode;
}
