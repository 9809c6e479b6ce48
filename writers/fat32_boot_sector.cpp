#include "fat32_boot_sector.h"

#include "platform/byte_order.h"
#include "platform/dos_records.h"

namespace {

// The boot sector's fields (the BIOS parameter block and its FAT32 part).
constexpr uint16_t BytesPerSectorOffset = 0x0B;  // word
constexpr uint16_t SectorsPerClusterOffset = 0x0D;
constexpr uint16_t ReservedSectorsOffset = 0x0E;  // word: the first FAT's first sector
constexpr uint16_t FatCountOffset = 0x10;
constexpr uint16_t RootEntriesOffset = 0x11;     // word: 0 on FAT32
constexpr uint16_t TotalSectors16Offset = 0x13;  // word: 0 when the dword at 20h holds the count
constexpr uint16_t MediaOffset = 0x15;
constexpr uint16_t FatSectors16Offset = 0x16;  // word: 0 on FAT32
constexpr uint16_t TotalSectors32Offset = 0x20;
constexpr uint16_t FatSectors32Offset = 0x24;
constexpr uint16_t ExtFlagsOffset = 0x28;  // bit 7: FATs not mirrored; bits 0-3: the active one
constexpr uint16_t VersionOffset = 0x2A;   // word: 0, the only version there is
constexpr uint16_t RootClusterOffset = 0x2C;
constexpr uint16_t SignatureOffset = 0x1FE;

constexpr uint16_t Signature = 0xAA55;
constexpr uint16_t SectorBytes = 512;
constexpr uint16_t FatsNotMirrored = 0x0080;
constexpr uint32_t LowestFat32Highest = 65526;        // 65,525 clusters and more
constexpr uint32_t HighestFat32Cluster = 0x0FFFFFF6;  // above it: reserved and end marks
constexpr uint32_t EntriesPerFatSector = 128;         // four bytes each
constexpr uint8_t EntriesPerFatSectorShift = 7;
constexpr uint8_t MaxClusterShift = 7;  // 128 sectors, 64 KB

// Words that have one right value on FAT32: offset, value.
const uint16_t FixedWords[][2] = {{SignatureOffset, Signature}, {BytesPerSectorOffset, SectorBytes},
                                  {RootEntriesOffset, 0},       {TotalSectors16Offset, 0},
                                  {FatSectors16Offset, 0},      {VersionOffset, 0}};

}  // namespace

bool Fat32GeometryFromBootSector(const uint8_t* s, const uint8_t* dpb, DriveGeometryRecord& g) {
    // What the kernel made of the same sector when it took the volume in: the cluster size, the
    // reserved sectors (at least the boot sector), the number of FATs, the media byte.
    const uint8_t shift = dpb[Dpb::ClusterShiftOffset];
    const uint16_t reserved = LoadWord(s + ReservedSectorsOffset);
    const uint8_t fats = s[FatCountOffset];
    if (shift > MaxClusterShift || s[SectorsPerClusterOffset] != (1u << shift) || reserved == 0 ||
        LoadWord(dpb + Dpb::FatStartOffset) != reserved || dpb[Dpb::FatCountOffset] != fats ||
        dpb[Dpb::MediaOffset] != s[MediaOffset])
        return false;

    // Words with one right value; a volume whose sectors the 16-bit count holds is too small for
    // FAT32's clusters.
    for (const auto& w : FixedWords)
        if (LoadWord(s + w[0]) != w[1]) return false;
    const uint32_t fatSectors = LoadDword(s + FatSectors32Offset);
    const uint32_t total = LoadDword(s + TotalSectors32Offset);

    // The FATs one after the other, each wholly inside the volume.
    uint32_t dataStart = reserved;
    for (uint8_t n = 0; n < fats; ++n) {
        if (dataStart > total || total - dataStart < fatSectors) return false;
        dataStart += fatSectors;
    }
    // The kernel's 16-bit word holds the first data sector where it fits (Enhanced DR-DOS gives 0
    // where it does not).
    if (dataStart <= 0xFFFF && LoadWord(dpb + Dpb::DataStartOffset) != dataStart) return false;

    const uint32_t clusters = (total - dataStart) >> shift;
    const uint32_t highest = clusters + 1;
    const uint32_t root = LoadDword(s + RootClusterOffset);
    const uint16_t flags = LoadWord(s + ExtFlagsOffset);
    const uint8_t active = (flags & FatsNotMirrored) ? static_cast<uint8_t>(flags & 0x0F) : 0;
    // Entries 0 .. highest, four bytes each, must fit the FAT; no FAT, no active one.
    if (clusters > HighestFat32Cluster - 1 || highest < LowestFat32Highest ||
        ((highest + EntriesPerFatSector) >> EntriesPerFatSectorShift) > fatSectors || root < 2 ||
        root > highest || active >= fats)
        return false;

    g.drive = dpb[Dpb::DriveOffset];
    g.dataStart = dataStart;
    g.rootStart = 0;
    g.clusterShift = shift;
    // Without mirroring DOS reads and writes only the active FAT.
    g.fatStart = reserved + active * fatSectors;
    g.fatSectors = fatSectors;
    g.highestCluster = highest;
    g.rootCluster = root;
    g.fatBits = 32;
    g.activeFat = active;
    return true;
}
