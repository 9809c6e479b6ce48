/*
 * Checks the rewrite of a directory entry's stamp on the scripted disk: where the entry is looked
 * for, which bytes must match before it is written, and what LastError and the call log show
 * afterwards. A test puts an entry on the disk, builds the find record that belongs to it, calls
 * RewriteDirEntry and compares the log with the expected order of lock, flush, transfers and
 * unlock. The geometry and the fake's hooks are global and are set up again before each test.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "support/fake_dos.h"
#include "support/scripted_disk.h"
#include "writers/dir_entry_rewrite.h"
#include "writers/drive_geometry.h"

namespace {

// The low word is the time and the high word the date, so adding 1 changes only the time and
// adding 10000h only the date.
constexpr PackedDateTime OldStamp = 0x1A2B3C4Du;
constexpr PackedDateTime NewStamp = 0x28216000u;

// DOS's buffers are flushed inside the lock before the first read and after a write.
const std::vector<std::string> FullRewrite = {"lock", "flush", "read 23", "write 23", "flush", "unlock"};
// The log when nothing is written: without a write the second flush is missing too, but the lock
// is still released. Sector 23 is cluster 5 of the test layout (20 + 5 - 2).
const std::vector<std::string> ReadOnly = {"lock", "flush", "read 23", "unlock"};

// Uses the FAT12 layout with one sector per cluster. Most tests take entry 3 of the directory at
// cluster 5; it lies in the first cluster, so no FAT read appears in their logs.
struct DiskTest : ::testing::Test {
    ScriptedDisk disk;
    void SetUp() override {
        ResetFake();
        disk.Install();
        DriveGeometry = TestGeometry();
        GeometryState = GeometryValid;
    }
};

// The name key is padded with blanks to 8 characters. The extension key has 4, because it includes
// the dot, and is all blank without an extension. The dots of "." and ".." belong to the name.
TEST(BuildNameKeys, KeysOfFoundNames) {
    const struct {
        const char* found;
        const char* name;
        const char* extension;
    } cases[] = {
        {"README", "README  ", "    "}, {"A.B", "A       ", ".B  "}, {"AUTOEXEC.BAT", "AUTOEXEC", ".BAT"},
        {".", ".       ", "    "},      {"..", "..      ", "    "},  {"", "        ", "    "},
    };
    for (const auto& c : cases) {
        const std::string found = c.found;
        const EntryNameKeys k = BuildNameKeys(found.data(), static_cast<uint8_t>(found.size()));
        // The keys are compared with explicit lengths because they fill their fields without a
        // terminating zero.
        EXPECT_EQ(std::string(k.name, 8), c.name) << c.found;
        EXPECT_EQ(std::string(k.extension, 4), c.extension) << c.found;
    }
}

// The worked examples end to end: the entry at its offset in the computed sector is rewritten.
TEST_F(DiskTest, RewritesTheEntryAtItsOffsetInTheComputedSector) {
    const struct {
        uint8_t flags;
        uint8_t fatBits;
        uint32_t dirCluster;  // bytes 0Fh-12h of the record
        uint8_t shift;
        uint16_t index;
        uint32_t sector;
        uint16_t offset;
    } cases[] = {
        {0, 16, 5, 2, 17, 513, 32},
        {0, 16, 0, 2, 40, 102, 256},
        {UseExtendedAccess | UsePacketForm, 32, 40, 3, 35, 806, 96},
        {0, 16, 0x00010005, 2, 17, 513, 32},  // FAT16 reads the low word only
        {0, 16, 0x00010000, 2, 40, 102, 256},
        {0, 12, 3, 0, 15, 501, 480},                // the last entry of a one-sector cluster
        {UseExtendedAccess, 32, 2, 3, 16, 501, 0},  // the FAT32 root is a cluster
    };
    for (const auto& c : cases) {
        DriveGeometry = {2, 500, 100, c.shift, c.flags, 1, 100, 60000, 2, c.fatBits, 0};
        disk.log.clear();
        disk.PutEntry(c.sector, c.offset / 32, "KEEPME  TXT", 0x20, OldStamp, 77);
        // Taken after the entry is placed, so the later comparison covers the whole sector,
        // including the entry's other fields.
        const Sector before = disk.sectors[c.sector];
        const FindRecord r = MakeRecord("KEEPME.TXT", 0x20, OldStamp, 77, c.index, c.dirCluster);
        EXPECT_TRUE(RewriteDirEntry(r, NewStamp)) << c.sector;
        EXPECT_EQ(LastError, 0);
        const std::string s = std::to_string(c.sector);
        EXPECT_EQ(disk.log,
                  (std::vector<std::string>{"lock", "flush", "read " + s, "write " + s, "flush", "unlock"}));
        // Exactly the time and date words changed.
        Sector expected = before;
        StoreDword(expected.data() + c.offset + 0x16, NewStamp);
        EXPECT_EQ(disk.sectors[c.sector], expected) << c.sector;
    }
}

TEST_F(DiskTest, KeysMatchTheOnDiskNames) {
    for (const char* name : {"README", "A.B", "AUTOEXEC.BAT", ".", "..", "12345678.1"}) {
        disk.log.clear();
        // Place derives both forms from one name: the padded 11 bytes on the disk and the plain
        // name in the record. It also puts the old stamp back, so the same slot serves every name.
        const FindRecord r = disk.Place(5, 3, name, 0x10, OldStamp);
        EXPECT_TRUE(RewriteDirEntry(r, NewStamp)) << name;
        EXPECT_EQ(disk.StampAt(5, 3), NewStamp) << name;
        EXPECT_EQ(disk.log, FullRewrite);
    }
}

// Each case differs from the record in one field. The last one changes just the top byte of the
// size (1000 + 2^24), which a comparison of fewer than four bytes would miss.
TEST_F(DiskTest, AnyDifferenceInTheComparedBytesWritesNothing) {
    const FindRecord r = MakeRecord("FILE.TXT", 0x21, OldStamp, 1000, 3, 5);
    const struct {
        const char* what;
        const char* name11;
        uint8_t attr;
        PackedDateTime stamp;
        uint32_t size;
    } cases[] = {
        {"name", "FILF    TXT", 0x21, OldStamp, 1000},
        {"name case", "file    TXT", 0x21, OldStamp, 1000},
        {"name padding", "FILE\0\0\0\0TXT", 0x21, OldStamp, 1000},
        {"extension", "FILE    TXX", 0x21, OldStamp, 1000},
        {"attribute", "FILE    TXT", 0x20, OldStamp, 1000},
        {"time", "FILE    TXT", 0x21, OldStamp + 1, 1000},
        {"date", "FILE    TXT", 0x21, OldStamp + 0x10000, 1000},
        {"size", "FILE    TXT", 0x21, OldStamp, 1001},
        {"size high byte", "FILE    TXT", 0x21, OldStamp, 1000 + (1u << 24)},
    };
    for (const auto& c : cases) {
        disk.log.clear();
        // The length is given because one of the names contains zero bytes, where a plain
        // conversion would stop.
        disk.PutEntry(23, 3, std::string(c.name11, 11), c.attr, c.stamp, c.size);
        const Sector before = disk.sectors[23];
        // A value that must be overwritten: a mismatch returns false with LastError 0, which
        // separates it from a disk error such as 21.
        LastError = 99;
        EXPECT_FALSE(RewriteDirEntry(r, NewStamp)) << c.what;
        EXPECT_EQ(LastError, 0) << c.what;
        EXPECT_EQ(disk.log, ReadOnly) << c.what;
        EXPECT_EQ(disk.sectors[23], before) << c.what;
    }
}

// DOS marks deleted entries with E5h in the first byte and therefore stores a name that really
// begins with E5h as 05h. The key is built from the reported name and compared as it is, so such
// an entry is left unchanged.
TEST_F(DiskTest, NameStoredWith05ForE5DoesNotMatch) {
    const FindRecord r = MakeRecord("\xE5X.TXT", 0x20, OldStamp, 1, 3, 5);
    disk.PutEntry(23, 3, "\x05X      TXT", 0x20, OldStamp, 1);
    EXPECT_FALSE(RewriteDirEntry(r, NewStamp));
    EXPECT_EQ(disk.log, ReadOnly);
}

// The expected errors are the low byte of AX plus 19, kept to 8 bits: 02h gives 21, 0Ah gives 29,
// and EDh (237) gives 256, which wraps to 0. A failure can thus leave LastError at 0, so the
// return value has to be checked as well. A failed write is still followed by the flush.
TEST_F(DiskTest, TransferFailures) {
    const struct {
        const char* what;
        uint16_t readAx, writeAx;
        uint16_t lastError;
        std::vector<std::string> log;
    } cases[] = {
        {"read not ready", 0x8002, 0, 21, ReadOnly},
        {"read fails, result wraps to 0", 0x00ED, 0, 0, ReadOnly},
        {"write protected", 0, 0x0300, 19, FullRewrite},
        {"write fault", 0, 0x000A, 29, FullRewrite},
    };
    for (const auto& c : cases) {
        disk.log.clear();
        const FindRecord r = disk.Place(5, 3, "FILE.TXT", 0x20, OldStamp, 5);
        // Both codes are set in every pass, so a failure from the case before does not carry over.
        // Place is not affected by them, since it changes the sectors without going through the
        // hooks.
        disk.readFailAx = c.readAx;
        disk.writeFailAx = c.writeAx;
        // A failed read must not be taken for one, even when the buffer happens to hold the entry.
        memcpy(SectorBuffer, disk.sectors[23].data(), SectorSize);
        EXPECT_FALSE(RewriteDirEntry(r, NewStamp)) << c.what;
        EXPECT_EQ(LastError, c.lastError) << c.what;
        EXPECT_EQ(disk.log, c.log) << c.what;
        EXPECT_EQ(disk.StampAt(5, 3), OldStamp) << c.what;
    }
}

TEST_F(DiskTest, PacketFormSwitchKeepsTheLockAroundBothTransfers) {
    // A classic read refused with 0207h: lock, classic read, packet read, packet write, unlock.
    std::vector<std::string> forms;
    // Keeps the disk's own hook, which the replacement below calls for reads in packet form.
    auto read = Fake().absRead;
    Fake().absRead = [&](uint8_t d, uint16_t count, uint16_t sector, void* buffer, uint16_t& ax) {
        forms.push_back(count == AbsPacketForm ? "packet" : "classic");
        if (count != AbsPacketForm) {
            disk.log.push_back("refused");
            // DOS's answer to a classic request on a volume that needs the packet form; here it
            // triggers a second attempt, not an error.
            ax = 0x0207;
            return false;
        }
        return read(d, count, sector, buffer, ax);
    };
    const FindRecord r = disk.Place(5, 3, "FILE.TXT", 0x20, OldStamp, 5);
    EXPECT_TRUE(RewriteDirEntry(r, NewStamp));
    // One lock and one unlock enclose both attempts, and the opening flush is not repeated for the
    // second read.
    EXPECT_EQ(disk.log, (std::vector<std::string>{"lock", "flush", "refused", "read 23", "write 23", "flush",
                                                  "unlock"}));
    // Only the read hook is wrapped, so this lists the two reads: the refused one and its
    // repetition.
    EXPECT_EQ(forms, (std::vector<std::string>{"classic", "packet"}));
    EXPECT_EQ(disk.StampAt(5, 3), NewStamp);
}

}  // namespace
