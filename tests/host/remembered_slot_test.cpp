// Opens and path lookups try the slot of the last search match in their directory first (so that
// stamping a big directory's files one by one stays linear). Whatever was searched before, they
// must reach the entry that a scan from the directory's start reaches, and only an entry of the
// kind they look for.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/dos_services.h"
#include "image_fixture.h"
#include "platform/host/drives/drive_setup.h"

namespace {

std::string TempDir;

class RememberedSlot : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // FILE.TXT stands at the same slot in SUB1 and SUB2.
        TempDir = MakeImageFolder(
            "kronset-slot",
            MakeFat16("base.img") +
                " && "
                "mmd -i base.img ::/SUB1 ::/SUB2 && echo text > FILE.TXT && echo x > OTHER.TXT && "
                "mcopy -i base.img FILE.TXT OTHER.TXT ::/SUB1/ && mcopy -i base.img FILE.TXT ::/SUB2/ && "
                "mmd -i base.img ::/SUB1/KID");
        ASSERT_FALSE(TempDir.empty());
    }

    static void TearDownTestSuite() { ASSERT_TRUE(RemoveImageFolder(TempDir)); }

    void SetUp() override {
        image = TempDir + "/work.img";
        ASSERT_TRUE(MapFreshCopy(TempDir + "/base.img", image));
    }

    void TearDown() override { ResetDrives(); }

    static void Stamp(const char* path, uint32_t stamp) {
        uint16_t handle;
        ASSERT_TRUE(DosOpenFile(path, OpenReadCompatible, handle)) << path;
        ASSERT_TRUE(DosSetFileTime(handle, static_cast<uint16_t>(stamp), static_cast<uint16_t>(stamp >> 16)));
        ASSERT_TRUE(DosCloseFile(handle));
    }

    static uint32_t StampOf(const char* path, uint16_t* index = nullptr) {
        FindRecord record;
        DosFindFirst(path, AttrAllEntries, record);
        EXPECT_EQ(LastError, 0) << path;
        if (index != nullptr) *index = record.entryIndex();
        return record.stamp();
    }

    std::string image;
};

constexpr uint32_t New = 0x58E16000;  // 1.7.2024 12:00:00

TEST_F(RememberedSlot, SameSlotInAnotherDirectory) {
    uint16_t first, second;
    const uint32_t old = StampOf("SUB1\\FILE.TXT", &first);
    StampOf("SUB2\\FILE.TXT", &second);
    ASSERT_EQ(first, second);
    StampOf("SUB1\\FILE.TXT");  // the last match: SUB1's slot
    Stamp("SUB2\\FILE.TXT", New);
    EXPECT_EQ(StampOf("SUB2\\FILE.TXT"), New);
    EXPECT_EQ(StampOf("SUB1\\FILE.TXT"), old);
}

TEST_F(RememberedSlot, AnotherNameInTheSameDirectory) {
    const uint32_t old = StampOf("SUB1\\FILE.TXT");
    Stamp("SUB1\\OTHER.TXT", New);
    EXPECT_EQ(StampOf("SUB1\\OTHER.TXT"), New);
    EXPECT_EQ(StampOf("SUB1\\FILE.TXT"), old);
}

TEST_F(RememberedSlot, OnlyTheKindLookedFor) {
    uint16_t handle;
    StampOf("SUB1\\KID");  // a directory is never opened as a file
    EXPECT_FALSE(DosOpenFile("SUB1\\KID", OpenReadCompatible, handle));
    StampOf("SUB1\\FILE.TXT");  // nor a file entered as a directory
    FindRecord record;
    DosFindFirst("SUB1\\FILE.TXT\\*.*", AttrAllEntries, record);
    EXPECT_EQ(LastError, 3);
}

TEST_F(RememberedSlot, PathThroughTheRememberedDotDot) {
    const uint32_t old = StampOf("SUB1\\FILE.TXT");
    FindRecord listing;
    DosFindFirst("SUB1\\KID\\*.*", AttrAllEntries, listing);
    DosFindNext(listing);  // ".." of KID: the last match in KID
    ASSERT_EQ(std::string(listing.nameChars(), listing.nameLength()), "..");
    Stamp("SUB1\\KID\\..\\OTHER.TXT", New);
    EXPECT_EQ(StampOf("SUB1\\OTHER.TXT"), New);
    EXPECT_EQ(StampOf("SUB1\\FILE.TXT"), old);
}

}  // namespace
