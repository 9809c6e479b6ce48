#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "support/fake_dos.h"
#include "writers/drive_geometry.h"

namespace {

const DriveGeometryRecord Sentinel = {0xEE,       0xEEEEEEEE, 0xEEEEEEEE, 0xEE, 0xFF, 0xEEEEEEEE,
                                      0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0xEE, 0xEE};

struct Queries {
    std::vector<int> classic;   // drives asked with AH=32h
    std::vector<int> extended;  // drives asked with AX=7302h
};

// AH=32h answers with a DOS 4.0+ block of the given sector size, or refuses (FFh).
void ServeClassic(Queries& q, bool available, uint16_t sectorSize = 512) {
    Fake().getDpb = [&q, available, sectorSize](uint8_t d, uint8_t* block) -> uint8_t {
        q.classic.push_back(d);
        if (!available) return 0xFF;
        memset(block, 0xAA, DpbSize);
        block[0x00] = 2;
        StoreWord(block + 0x02, sectorSize);
        block[0x05] = 3;
        StoreWord(block + 0x06, 4);  // reserved sectors: the first FAT sector
        StoreWord(block + 0x0B, 0x1234);
        StoreWord(block + 0x0D, 5000);  // highest cluster: FAT16
        StoreWord(block + 0x0F, 20);    // sectors per FAT (the pre-4.0 field's low byte)
        StoreWord(block + 0x11, 0x0456);
        return 0;
    };
}

// AX=7302h: checks the caller's buffer set-up and fills the extended block.
void ServeExtended(Queries& q, bool available, uint16_t sectorSize = 512) {
    Fake().getExtDpb = [&q, available, sectorSize](uint8_t d, uint8_t* buffer, uint16_t length) {
        q.extended.push_back(d);
        EXPECT_EQ(length, 63);
        EXPECT_EQ(LoadWord(buffer), 61);
        if (!available) return false;
        buffer[0x02] = 4;
        StoreWord(buffer + 0x04, sectorSize);
        buffer[0x07] = 5;
        StoreWord(buffer + 0x08, 32);      // reserved sectors
        StoreWord(buffer + 0x0D, 0x1111);  // the 16-bit first-data field, not used
        StoreWord(buffer + 0x13, 0x0077);
        StoreDword(buffer + 0x2B, 0x00123456);
        StoreDword(buffer + 0x2F, 300000);  // highest cluster: FAT32
        StoreDword(buffer + 0x33, 2400);    // sectors per FAT
        StoreDword(buffer + 0x37, 70000);   // root cluster
        return true;
    };
}

TEST(QueryGeometry, ClassicBlockGivesFieldsAndNoFlags) {
    ResetFake();
    Queries q;
    ServeClassic(q, true);
    ServeExtended(q, true);
    DriveGeometry = Sentinel;
    ASSERT_TRUE(QueryGeometry(3));
    EXPECT_EQ(q.classic, std::vector<int>{3});
    EXPECT_TRUE(q.extended.empty());
    EXPECT_EQ(DriveGeometry.drive, 2);
    EXPECT_EQ(DriveGeometry.dataStart, 0x1234u);
    EXPECT_EQ(DriveGeometry.rootStart, 0x0456u);
    EXPECT_EQ(DriveGeometry.clusterShift, 3);
    EXPECT_EQ(DriveGeometry.accessFlags, 0);
    EXPECT_EQ(DriveGeometry.fatStart, 4u);
    EXPECT_EQ(DriveGeometry.fatSectors, 20u);
    EXPECT_EQ(DriveGeometry.highestCluster, 5000u);
    EXPECT_EQ(DriveGeometry.rootCluster, 0u);
    EXPECT_EQ(DriveGeometry.fatBits, 16);
}

TEST(QueryGeometry, ExtendedBlockWhenClassicRefusedSetsFlags5) {
    ResetFake();
    Queries q;
    ServeClassic(q, false);
    ServeExtended(q, true);
    DriveGeometry = Sentinel;
    ASSERT_TRUE(QueryGeometry(5));
    EXPECT_EQ(q.extended, std::vector<int>{5});
    EXPECT_EQ(DriveGeometry.drive, 4);
    EXPECT_EQ(DriveGeometry.dataStart, 0x00123456u);
    EXPECT_EQ(DriveGeometry.rootStart, 0x0077u);
    EXPECT_EQ(DriveGeometry.clusterShift, 5);
    EXPECT_EQ(DriveGeometry.accessFlags, UsePacketForm | UseExtendedAccess);
    EXPECT_EQ(DriveGeometry.fatStart, 32u);
    EXPECT_EQ(DriveGeometry.fatSectors, 2400u);
    EXPECT_EQ(DriveGeometry.highestCluster, 300000u);
    EXPECT_EQ(DriveGeometry.rootCluster, 70000u);
    EXPECT_EQ(DriveGeometry.fatBits, 32);
}

// Enhanced DR-DOS answers AH=32h on FAT32 with AL=00h and a block of no clusters, no FAT and a
// root directory at FFFFh. A block that cannot describe the volume sends the query to AX=7302h.
TEST(QueryGeometry, AClassicBlockThatCannotBeRightTakesTheExtendedPath) {
    const struct {
        const char* what;
        uint16_t highest, fatSectors, rootStart, dataStart;
    } cases[] = {
        {"Enhanced DR-DOS on FAT32", 0, 0, 0xFFFF, 0x1234},
        {"one cluster less than any volume has", 1, 20, 0x0456, 0x1234},
        {"no FAT", 5000, 0, 0x0456, 0x1234},
        {"a FAT too small for its clusters", 5000, 19, 0x0456, 0x1234},
        {"the root directory behind the data", 5000, 20, 0x2000, 0x1234},
    };
    for (const auto& c : cases) {
        ResetFake();
        Queries q;
        ServeClassic(q, true);
        auto classic = Fake().getDpb;
        Fake().getDpb = [&, classic](uint8_t d, uint8_t* block) {
            const uint8_t al = classic(d, block);
            StoreWord(block + 0x0D, c.highest);
            StoreWord(block + 0x0F, c.fatSectors);
            StoreWord(block + 0x11, c.rootStart);
            StoreWord(block + 0x0B, c.dataStart);
            return al;
        };
        ServeExtended(q, true);
        DriveGeometry = Sentinel;
        ASSERT_TRUE(QueryGeometry(3)) << c.what;
        EXPECT_EQ(q.extended, std::vector<int>{3}) << c.what;
        EXPECT_EQ(DriveGeometry.accessFlags, UsePacketForm | UseExtendedAccess) << c.what;
        EXPECT_EQ(DriveGeometry.dataStart, 0x00123456u) << c.what;
        EXPECT_EQ(DriveGeometry.rootCluster, 70000u) << c.what;

        // Without the extended call the drive has no geometry.
        Fake().getExtDpb = [](uint8_t, uint8_t*, uint16_t) { return false; };
        DriveGeometry = Sentinel;
        EXPECT_FALSE(QueryGeometry(3)) << c.what;
        EXPECT_EQ(DriveGeometry.dataStart, Sentinel.dataStart) << c.what;
    }
    // The smallest FAT that holds the clusters is enough (5001 FAT16 entries: 20 sectors).
    ResetFake();
    Queries q;
    ServeClassic(q, true);
    ASSERT_TRUE(QueryGeometry(3));
    EXPECT_TRUE(q.extended.empty());
}

// Enhanced DR-DOS counts every free cluster before it answers AX=7302h on FAT32 (minutes on a big
// volume). Where its classic block cannot describe the volume, the boot sector read with AX=7305h
// gives the layout, when it is a sound FAT32 one that agrees with the block; else AX=7302h.
TEST(QueryGeometry, EnhancedDrDosFat32BlockTakesTheBootSector) {
    // 128 MiB, as mkfs.fat makes it; the block as Enhanced DR-DOS gives it for that volume.
    uint8_t boot[512] = {};
    StoreWord(boot + 0x0B, 512);
    boot[0x0D] = 1;
    StoreWord(boot + 0x0E, 32);
    boot[0x10] = 2;
    boot[0x15] = 0xF8;
    StoreDword(boot + 0x20, 260064);
    StoreDword(boot + 0x24, 2001);
    StoreWord(boot + 0x28, 0x0081);  // FATs not mirrored, the second one active
    StoreDword(boot + 0x2C, 2);
    StoreWord(boot + 0x1FE, 0xAA55);
    auto serveBlock = [](Queries& q) {
        Fake().getDpb = [&q](uint8_t d, uint8_t* block) -> uint8_t {
            q.classic.push_back(d);
            memset(block, 0, DpbSize);
            block[0x00] = 2;
            StoreWord(block + 0x02, 512);
            StoreWord(block + 0x06, 32);
            block[0x08] = 2;
            StoreWord(block + 0x0B, 4034);
            StoreWord(block + 0x11, 0xFFFF);
            block[0x17] = 0xF8;
            return 0;
        };
    };
    struct Read {
        int drive;
        uint16_t mode;
        uint32_t sector, count;
    };
    for (const bool sound : {true, false}) {
        ResetFake();
        Queries q;
        serveBlock(q);
        ServeExtended(q, true);
        std::vector<Read> reads;
        boot[0x1FF] = sound ? 0xAA : 0x00;
        Fake().extAbsReadWrite = [&](uint8_t drive, uint16_t mode, void* packet, uint16_t&) {
            const uint8_t* p = static_cast<uint8_t*>(packet);
            reads.push_back({drive, mode, LoadDword(p), LoadWord(p + 4)});
            memcpy(FakeNearPointer(LoadDword(p + 6)), boot, sizeof boot);
            return true;
        };
        DriveGeometry = Sentinel;
        ASSERT_TRUE(QueryGeometry(3));
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].drive, 3);  // the block's drive, 1 = A
        EXPECT_EQ(reads[0].mode, 0);
        EXPECT_EQ(reads[0].sector, 0u);
        EXPECT_EQ(reads[0].count, 1u);
        EXPECT_EQ(DriveGeometry.accessFlags, UsePacketForm | UseExtendedAccess);
        if (sound) {
            EXPECT_TRUE(q.extended.empty());
            EXPECT_EQ(DriveGeometry.drive, 2);
            EXPECT_EQ(DriveGeometry.dataStart, 4034u);
            EXPECT_EQ(DriveGeometry.clusterShift, 0);
            EXPECT_EQ(DriveGeometry.fatStart, 32u + 2001u);
            EXPECT_EQ(DriveGeometry.activeFat, 1);
            EXPECT_EQ(DriveGeometry.fatSectors, 2001u);
            EXPECT_EQ(DriveGeometry.highestCluster, 256031u);
            EXPECT_EQ(DriveGeometry.rootCluster, 2u);
            EXPECT_EQ(DriveGeometry.fatBits, 32);
        } else {
            // Refused: the extended block as before.
            EXPECT_EQ(q.extended, std::vector<int>{3});
            EXPECT_EQ(DriveGeometry.drive, 4);
            EXPECT_EQ(DriveGeometry.dataStart, 0x00123456u);
            EXPECT_EQ(DriveGeometry.rootCluster, 70000u);
        }
    }

    // A failed read, then no extended block either: no geometry, and no flags left behind.
    ResetFake();
    Queries q;
    serveBlock(q);
    ServeExtended(q, false);
    Fake().extAbsReadWrite = [](uint8_t, uint16_t, void*, uint16_t& ax) {
        ax = 0x0002;
        return false;
    };
    DriveGeometry = Sentinel;
    EXPECT_FALSE(QueryGeometry(3));
    EXPECT_EQ(q.extended, std::vector<int>{3});
    EXPECT_EQ(DriveGeometry.accessFlags, 0);

    // Where DOS refuses the classic block (FreeDOS, MS-DOS 7.1 on FAT32), AX=7302h answers at once:
    // the boot sector is not read.
    ResetFake();
    Queries refused;
    ServeClassic(refused, false);
    ServeExtended(refused, true);
    bool read = false;
    Fake().extAbsReadWrite = [&read](uint8_t, uint16_t, void*, uint16_t&) { return read = true; };
    ASSERT_TRUE(QueryGeometry(3));
    EXPECT_FALSE(read);
    EXPECT_EQ(refused.extended, std::vector<int>{3});
}

TEST(QueryGeometry, ExtendedBlockDetails) {
    // The active FAT when mirroring is off (bit 7 of the flags): DOS reads that one only.
    ResetFake();
    Queries q;
    ServeClassic(q, false);
    ServeExtended(q, true);
    auto extended = Fake().getExtDpb;
    Fake().getExtDpb = [extended](uint8_t d, uint8_t* buffer, uint16_t length) {
        const bool ok = extended(d, buffer, length);
        StoreWord(buffer + 0x25, 0x0081);
        return ok;
    };
    ASSERT_TRUE(QueryGeometry(5));
    EXPECT_EQ(DriveGeometry.fatStart, 32u + 2400u);
    EXPECT_EQ(DriveGeometry.activeFat, 1);

    // A DOS that leaves the 32-bit fields 0 on a FAT16 drive: the 16-bit ones hold.
    Fake().getExtDpb = [extended](uint8_t d, uint8_t* buffer, uint16_t length) {
        const bool ok = extended(d, buffer, length);
        StoreWord(buffer + 0x0F, 5000);
        StoreWord(buffer + 0x11, 20);
        StoreDword(buffer + 0x2F, 0);
        StoreDword(buffer + 0x33, 0);
        return ok;
    };
    ASSERT_TRUE(QueryGeometry(5));
    EXPECT_EQ(DriveGeometry.highestCluster, 5000u);
    EXPECT_EQ(DriveGeometry.fatSectors, 20u);
    EXPECT_EQ(DriveGeometry.fatBits, 16);
    EXPECT_EQ(DriveGeometry.rootCluster, 0u);
}

TEST(QueryGeometry, RefusalsClearOnlyTheFlags) {
    struct Case {
        const char* what;
        bool classic;
        uint16_t classicSize;
        bool extended;
        uint16_t extendedSize;
        size_t extendedCalls;
    } cases[] = {
        // Another sector size in the classic block: no extended call.
        {"classic 1024", true, 1024, true, 512, 0},
        {"classic 256", true, 256, true, 512, 0},
        {"extended 1024", false, 512, true, 1024, 1},
        {"both refused", false, 512, false, 512, 1},
    };
    for (const Case& c : cases) {
        ResetFake();
        Queries q;
        ServeClassic(q, c.classic, c.classicSize);
        ServeExtended(q, c.extended, c.extendedSize);
        DriveGeometry = Sentinel;
        EXPECT_FALSE(QueryGeometry(3)) << c.what;
        EXPECT_EQ(q.extended.size(), c.extendedCalls) << c.what;
        EXPECT_EQ(DriveGeometry.accessFlags, 0) << c.what;
        EXPECT_EQ(DriveGeometry.drive, Sentinel.drive) << c.what;
        EXPECT_EQ(DriveGeometry.dataStart, Sentinel.dataStart) << c.what;
        EXPECT_EQ(DriveGeometry.rootStart, Sentinel.rootStart) << c.what;
        EXPECT_EQ(DriveGeometry.clusterShift, Sentinel.clusterShift) << c.what;
    }
}

FindRecord RecordOnDrive(uint8_t searchDrive) {
    FindRecord r = {};
    r.bytes[FindRecord::SearchDriveOffset] = searchDrive;
    return r;
}

std::string FailureLine(char letter) {
    return std::string("Fehler bei Bestimmung der Parameter f\x81r Laufwerk ") + letter + ": !\r\n";
}

TEST(EnsureGeometry, DriveByteAndLetterOfTheFailureLine) {
    // Bit 7 is removed only above 130; a letter outside A-Z shows as "?".
    const struct {
        int searchDrive;
        int queried;
        char letter;
    } cases[] = {
        {3, 3, 'C'},     {133, 5, 'E'}, {131, 3, 'C'}, {128, 128, '?'}, {129, 129, '?'},
        {130, 130, '?'}, {0, 0, '?'},   {26, 26, 'Z'}, {27, 27, '?'},   {255, 127, '?'},
    };
    for (const auto& c : cases) {
        ResetFake();
        Queries q;
        ServeClassic(q, false);
        ServeExtended(q, false);
        GeometryState = GeometryUnknown;
        EXPECT_FALSE(EnsureGeometry(RecordOnDrive(static_cast<uint8_t>(c.searchDrive))));
        EXPECT_EQ(q.classic, std::vector<int>{c.queried}) << c.searchDrive;
        EXPECT_EQ(q.extended, std::vector<int>{c.queried}) << c.searchDrive;
        EXPECT_EQ(Fake().output, FailureLine(c.letter)) << c.searchDrive;
        EXPECT_EQ(LastError, 50);
        EXPECT_EQ(GeometryState, GeometryFailed);
    }
}

TEST(EnsureGeometry, FailureIsQueriedAndReportedOncePerArgument) {
    ResetFake();
    Queries q;
    ServeClassic(q, false);
    ServeExtended(q, false);
    GeometryState = GeometryUnknown;
    EXPECT_FALSE(EnsureGeometry(RecordOnDrive(3)));
    LastError = 6;
    EXPECT_FALSE(EnsureGeometry(RecordOnDrive(3)));
    EXPECT_EQ(LastError, 6);  // left alone after the first failure
    EXPECT_EQ(q.classic.size(), 1u);
    EXPECT_EQ(Fake().output, FailureLine('C'));

    // A new argument resets the state: asked and reported again.
    GeometryState = GeometryUnknown;
    EXPECT_FALSE(EnsureGeometry(RecordOnDrive(3)));
    EXPECT_EQ(q.classic.size(), 2u);
    EXPECT_EQ(Fake().output, FailureLine('C') + FailureLine('C'));
}

TEST(EnsureGeometry, SuccessIsSilentAndKeptForTheArgument) {
    ResetFake();
    Queries q;
    ServeClassic(q, true);
    GeometryState = GeometryUnknown;
    LastError = 0;
    EXPECT_TRUE(EnsureGeometry(RecordOnDrive(3)));
    EXPECT_TRUE(EnsureGeometry(RecordOnDrive(4)));  // same argument: no second query
    EXPECT_EQ(q.classic, std::vector<int>{3});
    EXPECT_EQ(GeometryState, GeometryValid);
    EXPECT_EQ(Fake().output, "");
    EXPECT_EQ(LastError, 0);
}

}  // namespace
