#include "partition_table.h"

#include <string.h>

#include <vector>

#include "fat_volume.h"
#include "image_file.h"
#include "platform/byte_order.h"

namespace {

constexpr uint64_t Sector = 512;
constexpr int MaxLogical = 128;  // bound on an extended partition's chain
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

uint32_t Crc32(const uint8_t* bytes, size_t length, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

uint64_t LoadQword(const uint8_t* p) { return LoadDword(p) | (uint64_t(LoadDword(p + 4)) << 32); }

// A GPT header at `lba` and its partition entries, checked as sfdisk checks them: signature,
// header size, header CRC, the header's own LBA, the entry array's place, size and CRC.
// `signatureSeen` becomes true when the block holds a header's signature, damaged or not.
bool ReadGptHeader(int image, uint64_t lbaSize, uint64_t lba, std::vector<uint8_t>& entries, uint32_t& count,
                   uint32_t& entrySize, bool& signatureSeen) {
    const uint64_t imageSize = Image(image).size;
    std::vector<uint8_t> header(lbaSize);
    if (lba == 0 || lba >= imageSize / lbaSize || !ReadBytes(image, lba * lbaSize, header.data(), lbaSize) ||
        memcmp(header.data(), "EFI PART", 8) != 0) {
        return false;
    }
    signatureSeen = true;
    const uint32_t headerSize = LoadDword(&header[12]);
    if (headerSize < 92 || headerSize > lbaSize) return false;
    const uint32_t headerCrc = LoadDword(&header[16]);
    StoreDword(&header[16], 0);
    if (Crc32(header.data(), headerSize) != headerCrc || LoadQword(&header[24]) != lba) return false;
    const uint64_t entriesLba = LoadQword(&header[72]);
    count = LoadDword(&header[80]);
    entrySize = LoadDword(&header[84]);
    if (entrySize < 128 || entrySize % 8 != 0 || uint64_t(count) * entrySize > MaxGptEntryBytes ||
        entriesLba == 0 || entriesLba > imageSize / lbaSize) {
        return false;
    }
    entries.assign(size_t(count) * entrySize, 0);
    return ReadBytes(image, entriesLba * lbaSize, entries.data(), entries.size()) &&
           Crc32(entries.data(), entries.size()) == LoadDword(&header[88]);
}

bool ReadGpt(int image, std::vector<Partition>& list, std::string& why, std::string& note) {
    const uint64_t imageSize = Image(image).size;
    // The primary header lies in LBA 1, the backup in the last LBA; logical blocks of 512 or
    // 4096 bytes. Any damage to the primary header (a bad signature, CRC or field, a wiped
    // sector) or to its entries gives way to the backup, as sfdisk and partx do it.
    bool signatureSeen = false;
    for (const uint64_t lbaSize : {uint64_t(512), uint64_t(4096)}) {
        std::vector<uint8_t> entries;
        uint32_t count = 0;
        uint32_t entrySize = 0;
        bool primary = false;
        if (ReadGptHeader(image, lbaSize, 1, entries, count, entrySize, signatureSeen)) {
            primary = true;
        } else if (!ReadGptHeader(image, lbaSize, imageSize / lbaSize - 1, entries, count, entrySize,
                                  signatureSeen)) {
            continue;
        }
        if (!primary)
            note = "the primary GPT header or its partition entries are damaged: the backup header is used";
        static const uint8_t unused[16] = {};
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = entries.data() + size_t(i) * entrySize;
            if (memcmp(e, unused, 16) == 0) continue;
            const uint64_t first = LoadQword(e + 32);
            const uint64_t last = LoadQword(e + 40);
            if (last < first) continue;
            AddPartition(list, int(i) + 1, first, last - first + 1, lbaSize, imageSize);
        }
        return true;
    }
    why = signatureSeen ? "damaged GPT: neither the primary nor the backup header and partition entries pass "
                          "their CRC checks"
                        : "protective MBR without a GPT header";
    return false;
}

bool ReadMbr(int image, const uint8_t* mbr, std::vector<Partition>& list, std::string& why,
             std::string& note) {
    const uint64_t imageSize = Image(image).size;
    uint64_t extendedStart = 0;
    for (int i = 0; i < 4; ++i) {
        const uint8_t* e = mbr + 446 + 16 * i;
        if ((e[0] & 0x7F) != 0) {
            why = "no partition table (bad boot flag)";
            return false;
        }
        const uint8_t type = e[4];
        if (type == 0xEE) return ReadGpt(image, list, why, note);
        if (type == 0) continue;
        if (IsExtendedType(type)) {
            if (extendedStart == 0) extendedStart = LoadDword(e + 8);
            continue;
        }
        AddPartition(list, i + 1, LoadDword(e + 8), LoadDword(e + 12), Sector, imageSize);
    }
    // Logical partitions: a chain of extended boot records, each relative to the extended
    // partition's start; bounded so a cyclic chain ends. They are numbered from 5 as Linux and
    // partx number them: each data slot with sectors in it gets the next number, and a record
    // whose data slot is empty gets none.
    uint64_t ebr = extendedStart;
    int number = 5;
    for (int n = 0; ebr != 0 && n < MaxLogical; ++n) {
        uint8_t record[512];
        if (!ReadBytes(image, ebr * Sector, record, sizeof record) || !HasBootSignature(record)) break;
        uint64_t link = 0;
        for (int slot = 0; slot < 4; ++slot) {
            const uint8_t* e = record + 446 + 16 * slot;
            const uint32_t sectors = LoadDword(e + 12);
            if (IsExtendedType(e[4])) {
                if (link == 0 && sectors != 0) link = LoadDword(e + 8);
                continue;
            }
            if (sectors == 0) continue;
            AddPartition(list, number++, ebr + LoadDword(e + 8), sectors, Sector, imageSize);
        }
        ebr = link != 0 ? extendedStart + link : 0;
    }
    return true;
}

bool HoldsFat(int image, const Partition& p, uint8_t* boot, std::string& why) {
    FatLayout layout;
    if (!ReadBytes(image, p.offset, boot, Sector)) {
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
        extent.offset = 0;
        extent.length = imageSize;
        memcpy(extent.boot, first, sizeof extent.boot);
        return true;
    }
    // A boot sector that names itself FAT but fails the checks is a damaged volume, not a disk.
    if (partition == 0 && first[0] == 0xEB &&
        (memcmp(first + 54, "FAT", 3) == 0 || memcmp(first + 82, "FAT", 3) == 0)) {
        why = bootWhy;
        return false;
    }
    if (!HasBootSignature(first)) {
        why = partition == 0 ? bootWhy : "no partition table";
        return false;
    }
    std::vector<Partition> list;
    if (!ReadMbr(image, first, list, why, extent.note)) return false;

    std::string partWhy;
    for (const Partition& p : list) {
        if (partition != 0 && p.number != partition) continue;
        if (HoldsFat(image, p, extent.boot, partWhy)) {
            extent.offset = p.offset;
            extent.length = p.length;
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

bool LocateFatVolumeAt(int image, uint64_t offset, VolumeExtent& extent, std::string& why) {
    const uint64_t imageSize = Image(image).size;
    uint8_t* boot = extent.boot;
    FatLayout layout;
    if (offset > imageSize || imageSize - offset < Sector ||
        !ReadBytes(image, offset, boot, sizeof extent.boot)) {
        why = "offset " + std::to_string(offset) + " lies beyond the end of the image";
        return false;
    }
    if (!ParseBootSector(boot, imageSize - offset, layout, why)) {
        why = "at offset " + std::to_string(offset) + ": " + why;
        return false;
    }
    extent.offset = offset;
    extent.length = imageSize - offset;
    return true;
}
