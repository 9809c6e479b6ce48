#include "partition_table.h"

#include <string.h>

#include <vector>

#include "fat_volume.h"
#include "image_file.h"
#include "platform/byte_order.h"

namespace {

constexpr uint64_t Sector = 512;
constexpr int MaxLogical = 128;            // bound on an extended partition's chain
constexpr uint64_t MaxGptEntryBytes = 1 << 20;

struct Partition {
    int number;
    uint64_t offset;
    uint64_t length;
};

bool ReadBytes(int image, uint64_t offset, uint8_t* buffer, size_t length) {
    uint8_t code;
    return ReadImage(image, offset, buffer, length, code);
}

bool IsExtendedType(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

bool HasBootSignature(const uint8_t* sector) { return sector[510] == 0x55 && sector[511] == 0xAA; }

// A partition is usable when it lies inside the image (checked before any product can wrap).
void AddPartition(std::vector<Partition>& list, int number, uint64_t firstLba, uint64_t sectors,
                  uint64_t lbaSize, uint64_t imageSize) {
    const uint64_t blocks = imageSize / lbaSize;
    if (sectors == 0 || firstLba >= blocks || sectors > blocks - firstLba) return;
    list.push_back({number, firstLba * lbaSize, sectors * lbaSize});
}

bool ReadGpt(int image, std::vector<Partition>& list, std::string& why) {
    const uint64_t imageSize = Image(image).size;
    // The header lies in LBA 1; logical blocks of 512 or 4096 bytes.
    for (const uint64_t lbaSize : {uint64_t(512), uint64_t(4096)}) {
        uint8_t header[92];
        if (!ReadBytes(image, lbaSize, header, sizeof header) || memcmp(header, "EFI PART", 8) != 0) {
            continue;
        }
        const uint64_t entriesLba = LoadDword(header + 72) | (uint64_t(LoadDword(header + 76)) << 32);
        const uint32_t count = LoadDword(header + 80);
        const uint32_t entrySize = LoadDword(header + 84);
        if (entrySize < 128 || entrySize % 8 != 0 || uint64_t(count) * entrySize > MaxGptEntryBytes ||
            entriesLba == 0 || entriesLba > imageSize / lbaSize) {
            why = "damaged GPT header";
            return false;
        }
        std::vector<uint8_t> entries(size_t(count) * entrySize);
        if (!ReadBytes(image, entriesLba * lbaSize, entries.data(), entries.size())) {
            why = "GPT partition entries outside the image";
            return false;
        }
        static const uint8_t unused[16] = {};
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = entries.data() + size_t(i) * entrySize;
            if (memcmp(e, unused, 16) == 0) continue;
            const uint64_t first = LoadDword(e + 32) | (uint64_t(LoadDword(e + 36)) << 32);
            const uint64_t last = LoadDword(e + 40) | (uint64_t(LoadDword(e + 44)) << 32);
            if (last < first) continue;
            AddPartition(list, int(i) + 1, first, last - first + 1, lbaSize, imageSize);
        }
        return true;
    }
    why = "protective MBR without a GPT header";
    return false;
}

bool ReadMbr(int image, const uint8_t* mbr, std::vector<Partition>& list, std::string& why) {
    const uint64_t imageSize = Image(image).size;
    uint64_t extendedStart = 0;
    for (int i = 0; i < 4; ++i) {
        const uint8_t* e = mbr + 446 + 16 * i;
        if ((e[0] & 0x7F) != 0) {
            why = "no partition table (bad boot flag)";
            return false;
        }
        const uint8_t type = e[4];
        if (type == 0xEE) return ReadGpt(image, list, why);
        if (type == 0) continue;
        if (IsExtendedType(type)) {
            if (extendedStart == 0) extendedStart = LoadDword(e + 8);
            continue;
        }
        AddPartition(list, i + 1, LoadDword(e + 8), LoadDword(e + 12), Sector, imageSize);
    }
    // Logical partitions: a chain of extended boot records, each relative to the extended
    // partition's start; bounded so a cyclic chain ends.
    uint64_t ebr = extendedStart;
    for (int n = 0; ebr != 0 && n < MaxLogical; ++n) {
        uint8_t record[512];
        if (!ReadBytes(image, ebr * Sector, record, sizeof record) || !HasBootSignature(record)) break;
        const uint8_t* logical = record + 446;
        const uint8_t* next = record + 462;
        if (logical[4] != 0 && !IsExtendedType(logical[4])) {
            AddPartition(list, 5 + n, ebr + LoadDword(logical + 8), LoadDword(logical + 12), Sector,
                         imageSize);
        }
        const uint64_t link = IsExtendedType(next[4]) ? LoadDword(next + 8) : 0;
        ebr = link != 0 ? extendedStart + link : 0;
    }
    return true;
}

bool HoldsFat(int image, const Partition& p, std::string& why) {
    uint8_t boot[512];
    FatLayout layout;
    if (!ReadBytes(image, p.offset, boot, sizeof boot)) {
        why = "unreadable boot sector";
        return false;
    }
    return ParseBootSector(boot, p.length, layout, why);
}

}  // namespace

bool LocateFatVolume(int image, int partition, VolumeExtent& extent, std::string& why) {
    const uint64_t imageSize = Image(image).size;
    uint8_t first[512];
    if (imageSize < Sector || !ReadBytes(image, 0, first, sizeof first)) {
        why = "too small for a FAT volume";
        return false;
    }
    FatLayout layout;
    std::string bootWhy;
    if (partition == 0 && ParseBootSector(first, imageSize, layout, bootWhy)) {
        extent = {0, imageSize};
        return true;
    }
    // A boot sector that names itself FAT but fails the checks is a damaged volume, not a disk.
    if (partition == 0 && first[0] == 0xEB && (memcmp(first + 54, "FAT", 3) == 0 || memcmp(first + 82, "FAT", 3) == 0)) {
        why = bootWhy;
        return false;
    }
    if (!HasBootSignature(first)) {
        why = partition == 0 ? bootWhy : "no partition table";
        return false;
    }
    std::vector<Partition> list;
    if (!ReadMbr(image, first, list, why)) return false;

    std::string partWhy;
    for (const Partition& p : list) {
        if (partition != 0 && p.number != partition) continue;
        if (HoldsFat(image, p, partWhy)) {
            extent = {p.offset, p.length};
            return true;
        }
        if (partition != 0) {
            why = "partition " + std::to_string(partition) + ": " + partWhy;
            return false;
        }
    }
    why = partition != 0 ? "no partition " + std::to_string(partition) : "no FAT partition";
    return false;
}
