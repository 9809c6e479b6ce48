#include <gtest/gtest.h>
#include <string.h>

#include <functional>

#include "platform/dos_services.h"
#include "writers/fat32_boot_sector.h"

namespace {

using Bytes = uint8_t[512];

// mkfs.fat -F 32 on a 128 MiB partition: 32 reserved sectors, two FATs of 2001 sectors, one
// sector per cluster, 260,064 sectors: clusters 2 .. 256,031, the root directory at cluster 2.
void SoundSector(uint8_t* s) {
    memset(s, 0, 512);
    const uint8_t start[] = {0xEB, 0x58, 0x90, 'm', 'k', 'f', 's', '.', 'f', 'a', 't'};
    memcpy(s, start, sizeof start);
    StoreWord(s + 0x0B, 512);
    s[0x0D] = 1;
    StoreWord(s + 0x0E, 32);
    s[0x10] = 2;
    s[0x15] = 0xF8;
    StoreDword(s + 0x20, 260064);
    StoreDword(s + 0x24, 2001);
    StoreDword(s + 0x2C, 2);
    StoreWord(s + 0x1FE, 0xAA55);
}

// What Enhanced DR-DOS's AH=32h answers for that sector (seen on 128 MiB and 8 GiB volumes): the
// fields it fills right, a first data sector of 0 where 16 bits cannot hold it, a highest cluster
// of 0, no FAT size and a root directory at FFFFh.
void KernelBlockFor(const uint8_t* s, uint8_t* dpb) {
    memset(dpb, 0, DpbSize);
    dpb[Dpb::DriveOffset] = 2;
    StoreWord(dpb + Dpb::SectorSizeOffset, LoadWord(s + 0x0B));
    uint8_t shift = 0;
    while (shift < 8 && (1u << shift) < s[0x0D]) ++shift;
    dpb[Dpb::ClusterMaskOffset] = static_cast<uint8_t>(s[0x0D] - 1);
    dpb[Dpb::ClusterShiftOffset] = shift;
    StoreWord(dpb + Dpb::FatStartOffset, LoadWord(s + 0x0E));
    dpb[Dpb::FatCountOffset] = s[0x10];
    const uint32_t dataStart = LoadWord(s + 0x0E) + s[0x10] * LoadDword(s + 0x24);
    StoreWord(dpb + Dpb::DataStartOffset, dataStart > 0xFFFF ? 0 : static_cast<uint16_t>(dataStart));
    StoreWord(dpb + Dpb::RootStartOffset, 0xFFFF);
    dpb[Dpb::MediaOffset] = s[0x15];
}

const DriveGeometryRecord Untouched = {0xEE,       0xEEEEEEEE, 0xEEEEEEEE, 0xEE, 0xEE, 0xEEEEEEEE,
                                       0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0xEE, 0xEE};

bool SameRecord(const DriveGeometryRecord& a, const DriveGeometryRecord& b) {
    return a.drive == b.drive && a.dataStart == b.dataStart && a.rootStart == b.rootStart &&
           a.clusterShift == b.clusterShift && a.accessFlags == b.accessFlags && a.fatStart == b.fatStart &&
           a.fatSectors == b.fatSectors && a.highestCluster == b.highestCluster &&
           a.rootCluster == b.rootCluster && a.fatBits == b.fatBits && a.activeFat == b.activeFat;
}

struct Geometry {
    uint32_t dataStart, fatStart, fatSectors, highest, root;
    uint8_t shift;
};

void ExpectGeometry(const DriveGeometryRecord& g, const Geometry& want, const char* what) {
    EXPECT_EQ(g.drive, 2) << what;
    EXPECT_EQ(g.dataStart, want.dataStart) << what;
    EXPECT_EQ(g.rootStart, 0u) << what;
    EXPECT_EQ(g.clusterShift, want.shift) << what;
    EXPECT_EQ(g.accessFlags, 0xEE) << what;  // the caller's to set
    EXPECT_EQ(g.fatStart, want.fatStart) << what;
    EXPECT_EQ(g.fatSectors, want.fatSectors) << what;
    EXPECT_EQ(g.highestCluster, want.highest) << what;
    EXPECT_EQ(g.rootCluster, want.root) << what;
    EXPECT_EQ(g.fatBits, 32) << what;
}

TEST(Fat32BootSector, SoundSectorsGiveTheirLayout) {
    const struct {
        const char* what;
        std::function<void(uint8_t*)> change;
        Geometry want;
    } cases[] = {
        {"as mkfs.fat makes it", [](uint8_t*) {}, {4034, 32, 2001, 256031, 2, 0}},
        // FATs not mirrored: DOS reads and writes the active one only.
        {"active FAT 1",
         [](uint8_t* s) { StoreWord(s + 0x28, 0x0081); },
         {4034, 32 + 2001, 2001, 256031, 2, 0}},
        {"active FAT 0", [](uint8_t* s) { StoreWord(s + 0x28, 0x0080); }, {4034, 32, 2001, 256031, 2, 0}},
        {"an active number while mirrored",
         [](uint8_t* s) { StoreWord(s + 0x28, 0x0001); },
         {4034, 32, 2001, 256031, 2, 0}},
        {"the root directory in the last cluster",
         [](uint8_t* s) { StoreDword(s + 0x2C, 256031); },
         {4034, 32, 2001, 256031, 256031, 0}},
        {"one FAT",
         [](uint8_t* s) {
             s[0x10] = 1;
             StoreDword(s + 0x20, 2033 + 250000);
         },
         {2033, 32, 2001, 250001, 2, 0}},
        {"8 sectors a cluster, and part of one",
         [](uint8_t* s) {
             s[0x0D] = 8;
             StoreDword(s + 0x20, 4034 + 8 * 70000 + 7);
         },
         {4034, 32, 2001, 70001, 2, 3}},
        // mkfs.fat -F 32 -s 1 on 8 GiB: data past sector 65,535 (the kernel's word says 0), a FAT
        // of 129,040 sectors.
        {"8 GiB",
         [](uint8_t* s) {
             StoreDword(s + 0x20, 16775136);
             StoreDword(s + 0x24, 129040);
         },
         {258112, 32, 129040, 16517025, 2, 0}},
        // The least FAT32 by the count of clusters, and a FAT that holds its entries exactly.
        {"65,525 clusters",
         [](uint8_t* s) { StoreDword(s + 0x20, 4034 + 65525); },
         {4034, 32, 2001, 65526, 2, 0}},
        {"a FAT just big enough",
         [](uint8_t* s) {
             StoreDword(s + 0x24, 600);
             StoreDword(s + 0x20, 32 + 1200 + 128 * 600 - 2);
         },
         {1232, 32, 600, 76799, 2, 0}},
        {"another jump (E9h)", [](uint8_t* s) { s[0] = 0xE9; }, {4034, 32, 2001, 256031, 2, 0}},
    };
    for (const auto& c : cases) {
        Bytes s;
        uint8_t dpb[DpbSize];
        SoundSector(s);
        c.change(s);
        KernelBlockFor(s, dpb);
        DriveGeometryRecord g = Untouched;
        ASSERT_TRUE(Fat32GeometryFromBootSector(s, dpb, g)) << c.what;
        ExpectGeometry(g, c.want, c.what);
    }
}

// Whatever is wrong with the sector, or wherever the kernel's block disagrees with it, the answer
// is false and the record stays as it was: the caller asks the kernel instead.
TEST(Fat32BootSector, RefusesWhatIsNotASoundFat32SectorOrDisagrees) {
    const struct {
        const char* what;
        std::function<void(uint8_t*)> sector;  // changed before the kernel's block is made from it
        std::function<void(uint8_t*)> block;   // changed afterwards
    } cases[] = {
        {"no signature", [](uint8_t* s) { s[0x1FF] = 0; }, nullptr},
        {"a zeroed sector", [](uint8_t* s) { memset(s, 0, 512); }, nullptr},
        {"1024-byte sectors", [](uint8_t* s) { StoreWord(s + 0x0B, 1024); }, nullptr},
        {"256-byte sectors", [](uint8_t* s) { StoreWord(s + 0x0B, 256); }, nullptr},
        {"no sectors a cluster", [](uint8_t* s) { s[0x0D] = 0; }, nullptr},
        {"3 sectors a cluster", [](uint8_t* s) { s[0x0D] = 3; }, nullptr},
        {"255 sectors a cluster", [](uint8_t* s) { s[0x0D] = 255; }, nullptr},
        {"no reserved sector", [](uint8_t* s) { StoreWord(s + 0x0E, 0); }, nullptr},
        {"no FAT",
         [](uint8_t* s) {
             s[0x10] = 0;
             StoreDword(s + 0x20, 32 + 200000);
         },
         nullptr},
        {"a FAT12/16 root directory", [](uint8_t* s) { StoreWord(s + 0x11, 512); }, nullptr},
        {"a 16-bit sector count", [](uint8_t* s) { StoreWord(s + 0x13, 60000); }, nullptr},
        {"a 16-bit FAT size", [](uint8_t* s) { StoreWord(s + 0x16, 200); }, nullptr},
        {"no FAT size", [](uint8_t* s) { StoreDword(s + 0x24, 0); }, nullptr},
        {"version 1.0", [](uint8_t* s) { StoreWord(s + 0x2A, 0x0100); }, nullptr},
        {"a FAT too small for its clusters", [](uint8_t* s) { StoreDword(s + 0x24, 1900); }, nullptr},
        {"one entry short",
         [](uint8_t* s) {
             StoreDword(s + 0x24, 600);
             StoreDword(s + 0x20, 32 + 1200 + 128 * 600 - 1);
         },
         nullptr},
        {"FATs past the volume's end", [](uint8_t* s) { StoreDword(s + 0x24, 200000); }, nullptr},
        {"FATs that wrap around 4 G sectors",
         [](uint8_t* s) {
             StoreDword(s + 0x20, 0xFFFFFFF0);
             StoreDword(s + 0x24, 0x80000000);
         },
         nullptr},
        {"fewer sectors than reserved", [](uint8_t* s) { StoreDword(s + 0x20, 20); }, nullptr},
        // Counted without care, these would wrap round to 268,435,356 clusters behind the FAT.
        {"fewer sectors than reserved, and a FAT of 3.75 G sectors",
         [](uint8_t* s) {
             StoreWord(s + 0x0E, 200);
             s[0x10] = 1;
             StoreDword(s + 0x20, 100);
             StoreDword(s + 0x24, 0xF0000000);
         },
         nullptr},
        {"no data sectors", [](uint8_t* s) { StoreDword(s + 0x20, 4034); }, nullptr},
        {"65,524 clusters: FAT16 by count", [](uint8_t* s) { StoreDword(s + 0x20, 4034 + 65524); }, nullptr},
        {"more clusters than FAT32 numbers",
         [](uint8_t* s) {
             StoreDword(s + 0x24, 0x00200001);  // room for them all
             StoreDword(s + 0x20, 32 + 2 * 0x00200001 + 0x10000000);
         },
         nullptr},
        {"root cluster 0", [](uint8_t* s) { StoreDword(s + 0x2C, 0); }, nullptr},
        {"root cluster 1", [](uint8_t* s) { StoreDword(s + 0x2C, 1); }, nullptr},
        {"root cluster past the last", [](uint8_t* s) { StoreDword(s + 0x2C, 256032); }, nullptr},
        {"active FAT 2 of 2", [](uint8_t* s) { StoreWord(s + 0x28, 0x0082); }, nullptr},
        {"active FAT 15 of 2", [](uint8_t* s) { StoreWord(s + 0x28, 0x008F); }, nullptr},
        // The kernel's block disagrees: another volume, or a boot sector changed since.
        {"another cluster size", nullptr, [](uint8_t* b) { b[Dpb::ClusterShiftOffset] = 3; }},
        {"a cluster shift past 64 KB", [](uint8_t* s) { s[0x0D] = 0; },
         [](uint8_t* b) { b[Dpb::ClusterShiftOffset] = 8; }},
        {"other reserved sectors", nullptr, [](uint8_t* b) { StoreWord(b + Dpb::FatStartOffset, 33); }},
        {"another number of FATs", nullptr, [](uint8_t* b) { b[Dpb::FatCountOffset] = 1; }},
        {"another media byte", nullptr, [](uint8_t* b) { b[Dpb::MediaOffset] = 0xF0; }},
        {"another data start", nullptr, [](uint8_t* b) { StoreWord(b + Dpb::DataStartOffset, 4035); }},
    };
    for (const auto& c : cases) {
        Bytes s;
        uint8_t dpb[DpbSize];
        SoundSector(s);
        if (c.sector) c.sector(s);
        KernelBlockFor(s, dpb);
        if (c.block) c.block(dpb);
        DriveGeometryRecord g = Untouched;
        EXPECT_FALSE(Fat32GeometryFromBootSector(s, dpb, g)) << c.what;
        EXPECT_TRUE(SameRecord(g, Untouched)) << c.what;
    }
}

}  // namespace
