/*
 * Checks that a directory's clusters are found by following the FAT, not by assuming that they lie
 * side by side. A test sets DriveGeometry and writes the links by hand, then either calls
 * LocateDirEntry and looks at the sector it computed, or calls RewriteDirEntry and compares
 * LastError, the logged disk calls and the sectors. The fake's hooks and the geometry are global,
 * so the fixture sets them up again before each test, and the table loops start each case with an
 * empty disk.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/fake_dos.h"
#include "support/scripted_disk.h"
#include "writers/cluster_chain.h"
#include "writers/dir_entry_rewrite.h"
#include "writers/drive_geometry.h"

namespace {

constexpr PackedDateTime OldStamp = 0x1A2B3C4Du;
constexpr PackedDateTime NewStamp = 0x28216000u;
// A placeholder outside the range of cluster numbers, so one table of links can serve several FAT
// widths; it has to be turned into EndMark(bits) before it is stored.
constexpr uint32_t End = 0xFFFFFFFF;  // the chain's end mark of the FAT at hand

// The highest value an entry of that width can hold. For FAT32 that is 28 bits, because the top
// four bits of the 32-bit entry are reserved.
uint32_t EndMark(uint8_t bits) { return bits == 12 ? 0xFFF : bits == 16 ? 0xFFFF : 0x0FFFFFFF; }

// A directory whose first cluster is 10, on a disk with the FAT at sector 1 (8 sectors), cluster 2
// at sector 20, the highest cluster 1000.
struct ChainTest : ::testing::Test {
    // The installed hooks capture this object's address, so it must stay in place while a test
    // runs.
    ScriptedDisk disk;
    void SetUp() override {
        ResetFake();
        disk.Install();
        // No geometry query is served here. Marking the state valid makes the code under test work
        // with the record that Use() fills in.
        GeometryState = GeometryValid;
    }
    // `shift` is the power of two of the sectors per cluster: 0 means one sector with 16 entries,
    // 1 means two sectors with 32. A test that needs another FAT start changes the record after
    // this call.
    void Use(uint8_t bits, uint8_t shift = 0, uint32_t rootCluster = 0) {
        const uint8_t flags = bits == 32 ? UseExtendedAccess | UsePacketForm : 0;
        DriveGeometry = {TestDrive - 1, TestDataStart, TestRootStart, shift, flags, 1, 8,
                         1000,          rootCluster,   bits,          0};
    }
    // Writes only to the FAT at sector 1. Clusters that are not listed keep the entry 0, which
    // marks a free cluster.
    void Chain(uint8_t bits, const std::vector<std::pair<uint32_t, uint32_t>>& links) {
        for (const auto& l : links)
            SetFatEntry(disk.sectors, 1, bits, l.first, l.second == End ? EndMark(bits) : l.second);
    }
    // LocateDirEntry leaves the sector it computed in the disk address packet, also when the
    // geometry asks for classic access, so it can be checked without a transfer.
    uint32_t Located() const { return LoadDword(DiskAddressPacket + Dap::StartSectorOffset); }
};

// With one sector per cluster, entry 40 lies in the third cluster (40 / 16 = 2), so 10, 50, 7
// leads to sector 20 + 7 - 2 = 25. The FAT16 case reads sector 1 for cluster 10 (byte 20), sector
// 2 for cluster 500 (byte 1000) and sector 1 again for cluster 7: the chain is also checked beyond
// the entry's cluster. The FAT12 case needs one read, since its three entries share a sector.
TEST_F(ChainTest, FragmentedDirectoriesAreFollowedLinkByLink) {
    const struct {
        const char* what;
        uint8_t bits, shift;
        std::vector<std::pair<uint32_t, uint32_t>> links;
        uint32_t dirCluster;
        uint16_t index;
        uint32_t sector;
        std::vector<std::string> fatReads;
    } cases[] = {
        {"FAT12, third cluster", 12, 0, {{10, 50}, {50, 7}, {7, End}}, 10, 40, 25, {"read 1"}},
        {"FAT16, third cluster",
         16,
         0,
         {{10, 500}, {500, 7}, {7, End}},
         10,
         40,
         25,
         {"read 1", "read 2", "read 1"}},
        {"FAT32, third cluster",
         32,
         0,
         {{10, 200}, {200, 7}, {7, End}},
         10,
         40,
         25,
         {"read 1", "read 2", "read 1"}},
        {"FAT32, reserved high bits", 32, 0, {{10, 0xF0000007}, {7, End}}, 10, 16, 25, {"read 1"}},
        {"two sectors per cluster", 16, 1, {{10, 50}, {50, End}}, 10, 35, 20 + 48 * 2, {"read 1"}},
        {"first cluster: no FAT read", 16, 0, {}, 10, 15, 28, {}},
        // Cluster 341's FAT12 entry is bytes 511 and 512 of the FAT: one in each sector.
        {"FAT12 entry across a sector boundary",
         12,
         0,
         {{341, 600}, {600, End}},
         341,
         16,
         618,
         {"read 1", "read 2"}},
    };
    for (const auto& c : cases) {
        // Replacing the disk clears its sectors and its log, so links of an earlier case cannot
        // lead the next one.
        disk = ScriptedDisk();
        disk.Install();
        Use(c.bits, c.shift);
        Chain(c.bits, c.links);
        ASSERT_TRUE(LocateDirEntry(MakeRecord("X", 0, 0, 0, c.index, c.dirCluster))) << c.what;
        EXPECT_EQ(Located(), c.sector) << c.what;
        // The first read of sector 1 is expected even if the case before ended on that sector: a
        // FAT sector is reused within one call, but not carried over to the next.
        EXPECT_EQ(disk.log, c.fatReads) << c.what;
    }
}

// Entry 20 is in the second cluster of the chain 9, 30, which gives sector 20 + 30 - 2 = 48.
TEST_F(ChainTest, TheFat32RootReportedAsClusterZeroIsTheRootCluster) {
    Use(32, 0, 9);
    Chain(32, {{9, 30}, {30, End}});
    ASSERT_TRUE(LocateDirEntry(MakeRecord("X", 0, 0, 0, 20, 0)));
    EXPECT_EQ(Located(), 20u + 28);
    // The FAT12/16 root stays one stretch of sectors, whatever its size.
    Use(16);
    // The highest possible index: 65535 / 16 = 4095 sectors past the root's start. That is beyond
    // the scripted disk, which does no harm because locating an entry in this root only computes.
    ASSERT_TRUE(LocateDirEntry(MakeRecord("X", 0, 0, 0, 65535, 0)));
    EXPECT_EQ(Located(), TestRootStart + 4095u);
}

// Links that are free, out of range or marked bad end the search, and so do circles. In the circle
// after the entry's cluster, entry 16 is already found in cluster 11 when 11, 12, 11 closes, and
// the rewrite is refused all the same. The last two cases fail on the starting cluster itself,
// before a link is needed.
TEST_F(ChainTest, ABrokenChainIsAnErrorAndNothingIsWritten) {
    const struct {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> links;
        uint32_t dirCluster;
        uint16_t index;
    } cases[] = {
        {"ends early", {{10, End}}, 10, 16},
        {"a free cluster", {{10, 0}}, 10, 16},
        {"cluster 1", {{10, 1}}, 10, 16},
        {"above the highest cluster", {{10, 1001}}, 10, 16},
        {"a bad cluster mark", {{10, 0xFFF7}}, 10, 16},
        {"a circle of one", {{10, 10}}, 10, 16},
        {"a circle of two", {{10, 11}, {11, 10}}, 10, 32},
        {"a circle entered later", {{10, 11}, {11, 12}, {12, 13}, {13, 11}}, 10, 48},
        {"a circle after the entry's cluster", {{10, 11}, {11, 12}, {12, 11}}, 10, 16},
        {"first cluster outside the volume", {}, 1, 0},
        {"first cluster above the highest", {}, 1001, 0},
    };
    for (const auto& c : cases) {
        disk = ScriptedDisk();
        disk.Install();
        Use(16);
        Chain(16, c.links);
        const uint32_t sector = TestDataStart + 14;
        disk.PutEntry(sector, c.index, "X          ", 0x10, OldStamp, 0);
        const auto before = disk.sectors;
        LastError = 0;
        EXPECT_FALSE(RewriteDirEntry(MakeRecord("X", 0x10, OldStamp, 0, c.index, c.dirCluster), NewStamp))
            << c.what;
        EXPECT_EQ(LastError, BrokenChainResult) << c.what;
        EXPECT_EQ(disk.sectors, before) << c.what;
        // The links used here all lie in the first FAT sector, so a read of a directory sector or
        // any write would show up as a call that is not on this list.
        for (const std::string& call : disk.log)
            EXPECT_TRUE(call == "lock" || call == "flush" || call == "unlock" || call == "read 1")
                << c.what << ": " << call;
        // The lock must be released on the error path too, as the last call.
        EXPECT_EQ(disk.log.back(), "unlock") << c.what;
    }
}

// A failed read has to be told apart from a broken chain: LastError carries the disk error (low
// byte 2 + 19 = 21), not BrokenChainResult.
TEST_F(ChainTest, AFailedFatReadEndsTheRewriteWithItsResult) {
    Use(16);
    Chain(16, {{10, 11}, {11, End}});
    disk.readFailAx = 0x8002;  // not ready
    EXPECT_FALSE(RewriteDirEntry(MakeRecord("X", 0x10, OldStamp, 0, 16, 10), NewStamp));
    EXPECT_EQ(LastError, 21);
    EXPECT_EQ(disk.log, (std::vector<std::string>{"lock", "flush", "read 1", "unlock"}));
}

// A twin of the entry (same name, attribute, stamp and size) in the cluster right after the
// directory's first one must not be taken for it.
TEST_F(ChainTest, TheTwinInTheNextClusterOnTheDiskIsLeftAlone) {
    Use(16);
    Chain(16, {{10, 40}, {40, End}, {11, End}});
    // Cluster 11 is sector 29 and cluster 40 is sector 58. Entry 18 is slot 2 of the second
    // cluster, so both copies sit in slot 2 and only the link 10 to 40 decides between them.
    const uint32_t twin = TestDataStart + 9, real = TestDataStart + 38;
    disk.PutEntry(twin, 2, "DATA       ", 0x10, OldStamp, 0);
    disk.PutEntry(real, 2, "DATA       ", 0x10, OldStamp, 0);
    ASSERT_TRUE(RewriteDirEntry(MakeRecord("DATA", 0x10, OldStamp, 0, 18, 10), NewStamp));
    EXPECT_EQ(LoadDword(disk.Entry(real, 2) + 0x16), NewStamp);
    EXPECT_EQ(LoadDword(disk.Entry(twin, 2) + 0x16), OldStamp);
}

}  // namespace

// FAT32 with its FATs not mirrored and the second one active (at sector 9): the active FAT is
// followed; where only the first FAT leads to the entry, the error says that the FATs differ.
TEST_F(ChainTest, UnmirroredFatsAreToldApartWhereOnlyTheFirstLeadsToTheEntry) {
    const struct {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> first, active;
        bool located;
        SectorResult error;
    } cases[] = {
        {"the active FAT leads", {{10, End}}, {{10, 11}, {11, End}}, true, 0},
        {"only the first FAT leads", {{10, 11}, {11, End}}, {{10, End}}, false, OtherFatResult},
        {"neither leads", {{10, End}}, {{10, 0}}, false, BrokenChainResult},
    };
    for (const auto& c : cases) {
        disk = ScriptedDisk();
        disk.Install();
        Use(32);
        // With 8 sectors per FAT, the second one starts at 1 + 8 = 9. Start and number have to
        // agree, because the first FAT's place follows from them: 9 - 1 * 8 = 1.
        DriveGeometry.fatStart = 9;
        DriveGeometry.activeFat = 1;
        for (const auto& l : c.first)
            SetFatEntry(disk.sectors, 1, 32, l.first, l.second == End ? EndMark(32) : l.second);
        for (const auto& l : c.active)
            SetFatEntry(disk.sectors, 9, 32, l.first, l.second == End ? EndMark(32) : l.second);
        // Cluster 11, where entry 16 lies if the chain 10, 11 is followed. The entry matches the
        // record in all three cases, so the FATs alone decide the outcome.
        const uint32_t sector = TestDataStart + 9;
        disk.PutEntry(sector, 0, "X          ", 0x10, OldStamp, 0);
        const auto before = disk.sectors;
        LastError = 0;
        const bool written = RewriteDirEntry(MakeRecord("X", 0x10, OldStamp, 0, 16, 10), NewStamp);
        EXPECT_EQ(written, c.located) << c.what;
        EXPECT_EQ(LastError, c.error) << c.what;
        if (!c.located) { EXPECT_EQ(disk.sectors, before) << c.what; }
    }
}
