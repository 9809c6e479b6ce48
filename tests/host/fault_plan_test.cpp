// The Linux backend in-process: every knob of the fault plan reaches its error path, the volume
// lock is a real flock that the close shares, far addresses resolve and mounts are read. Real
// FAT16 and FAT32 images made by mkfs.fat and mtools back every test.
#include "host_drives_fixture.h"

namespace {

TEST_F(HostDrives, SectorReadFaultHitsTheNthTransferInEveryForm) {
    TheFaultPlan.failSectorRead = 2;
    TheFaultPlan.sectorReadCode = 2;
    EXPECT_TRUE(DosAbsRead(2, 1, 0, buffer, ax));
    EXPECT_FALSE(DosAbsRead(2, AbsPacketForm, 0, packet, ax));
    EXPECT_EQ(ax, 0x8002);  // not ready
    EXPECT_TRUE(DosAbsRead(2, 1, 0, buffer, ax));

    ResetFaultPlan();
    TheFaultPlan.failSectorRead = 1;
    TheFaultPlan.sectorReadCode = 5;
    EXPECT_FALSE(DosExtAbsReadWrite(3, 0x0000, packet, ax));
    EXPECT_EQ(ax, 5);
}

TEST_F(HostDrives, SectorWriteFaultWritesNothing) {
    ASSERT_TRUE(DosAbsRead(2, 1, 0, buffer, ax));
    const std::vector<char> before = FileBytes(image);
    TheFaultPlan.failSectorWrite = 1;
    TheFaultPlan.sectorWriteCode = 0;
    buffer[3] ^= 0xFF;
    EXPECT_FALSE(DosAbsWrite(2, 1, 0, buffer, ax));
    EXPECT_EQ(ax, 0x0300);  // write-protected
    EXPECT_EQ(FileBytes(image), before);
    EXPECT_TRUE(DosExtAbsReadWrite(3, 0x4001, packet, ax));  // the second write goes through
    EXPECT_NE(FileBytes(image), before);
}

TEST_F(HostDrives, ClassicFormRefusal) {
    TheFaultPlan.refuseClassicForm = true;
    EXPECT_FALSE(DosAbsRead(2, 1, 0, buffer, ax));
    EXPECT_EQ(ax, 0x0207);
    EXPECT_FALSE(DosAbsWrite(2, 1, 0, buffer, ax));
    EXPECT_EQ(ax, 0x0207);
    EXPECT_TRUE(DosAbsRead(2, AbsPacketForm, 0, packet, ax));
}

TEST_F(HostDrives, ParameterBlockRefusals) {
    uint8_t block[DpbSize];
    uint8_t ext[ExtDpbBufferSize];
    EXPECT_EQ(DosGetDpb(3, block), 0);
    TheFaultPlan.refuseDpb = true;
    EXPECT_EQ(DosGetDpb(3, block), 0xFF);
    EXPECT_TRUE(DosGetExtDpb(3, ext, sizeof ext));
    TheFaultPlan.refuseExtDpb = true;
    EXPECT_FALSE(DosGetExtDpb(3, ext, sizeof ext));
}

TEST_F(HostDrives, FileServiceFaults) {
    const std::vector<char> before = FileBytes(image);
    uint16_t handle;

    TheFaultPlan.failOpen = true;
    EXPECT_FALSE(DosOpenFile("SUB\\FILE.TXT", OpenReadCompatible, handle));
    ResetFaultPlan();

    TheFaultPlan.failSetTime = 5;
    ASSERT_TRUE(DosOpenFile("SUB\\FILE.TXT", OpenReadCompatible, handle));
    EXPECT_FALSE(DosSetFileTime(handle, 0x1234, 0x5678));
    EXPECT_EQ(LastError, 5);
    EXPECT_TRUE(DosCloseFile(handle));
    ResetFaultPlan();

    TheFaultPlan.failClose = true;
    ASSERT_TRUE(DosOpenFile("SUB\\FILE.TXT", OpenReadCompatible, handle));
    EXPECT_TRUE(DosSetFileTime(handle, 0x1234, 0x5678));
    EXPECT_EQ(LastError, 0);
    EXPECT_FALSE(DosCloseFile(handle));
    EXPECT_FALSE(DosCloseFile(handle));  // the handle is gone all the same
    EXPECT_EQ(FileBytes(image), before);

    ResetFaultPlan();
    EXPECT_FALSE(DosSetFileTime(handle, 0, 0));
    EXPECT_EQ(LastError, 6);  // invalid handle
    EXPECT_TRUE(Stamp("SUB\\FILE.TXT", 0x1234, 0x5678));
    EXPECT_NE(FileBytes(image), before);
}

TEST_F(HostDrives, ServiceReadFaultIsACriticalErrorOfTheSearch) {
    FindRecord record;
    TheFaultPlan.failServiceRead = 1;
    TheFaultPlan.serviceReadCode = 2;
    DosFindFirst("SUB\\*.*", AttrAllEntries, record);
    EXPECT_EQ(LastError, 152);

    ResetFaultPlan();
    DosFindFirst("SUB\\*.*", AttrAllEntries, record);
    ASSERT_EQ(LastError, 0);
    TheFaultPlan.failServiceRead = TheFaultPlan.serviceReads + 1;
    TheFaultPlan.serviceReadCode = 2;
    DosFindNext(record);
    EXPECT_EQ(LastError, 152);
    DosFindNext(record);  // the search state stayed where it was
    EXPECT_EQ(LastError, 0);
    EXPECT_EQ(record.entryIndex(), 1);
}

TEST_F(HostDrives, VolumeLockIsAnExclusiveFlockSharedByTheClose) {
    EXPECT_TRUE(ImageLockFree());
    DosLockVolume(3, 1, 1);
    EXPECT_FALSE(ImageLockFree());
    // The close that writes a stamp takes the same lock: no deadlock with the held one.
    EXPECT_TRUE(Stamp("SUB\\FILE.TXT", 0x1234, 0x5678));
    ASSERT_TRUE(DosAbsRead(2, 1, 0, buffer, ax));
    EXPECT_TRUE(DosAbsWrite(2, 1, 0, buffer, ax));
    EXPECT_FALSE(ImageLockFree());
    DosUnlockVolume(3);
    EXPECT_TRUE(ImageLockFree());
    DosUnlockVolume(3);      // an unlock without a lock does nothing
    DosLockVolume(0, 1, 1);  // 0 = the current drive
    EXPECT_FALSE(ImageLockFree());
    DosUnlockVolume(0);
    EXPECT_TRUE(ImageLockFree());
    DosLockVolume(7, 1, 1);  // an unmapped drive: nothing to lock
    EXPECT_TRUE(ImageLockFree());
}

TEST(FarAddress, ResolvesWhatItGaveOut) {
    static uint8_t a[16], b[16];
    const uint32_t farA = DosFarAddress(a);
    EXPECT_EQ(DosFarAddress(a), farA);
    EXPECT_NE(DosFarAddress(b), farA);
    EXPECT_EQ(HostResolveFarAddress(farA), a);
    EXPECT_EQ(HostResolveFarAddress(farA + 3), a + 3);
    EXPECT_EQ(HostResolveFarAddress(DosFarAddress(b)), b);
    EXPECT_EQ(DosFarAddress(nullptr), 0u);
    EXPECT_EQ(HostResolveFarAddress(0), nullptr);
    EXPECT_EQ(HostResolveFarAddress(0x7FFF0000), nullptr);
}

TEST(MountCheck, ReadsTheDeviceOfEveryMount) {
    const char* text = "22 1 0:21 / / rw,relatime - overlay overlay rw\n"
                       "45 27 7:0 / /mnt rw,relatime - ext2 /dev/loop0 rw\n"
                       "46 27 259:3 /sub /boot/efi rw - vfat /dev/nvme0n1p3 rw\n";
    dev_t devices[8];
    ASSERT_EQ(ParseMountedDevices(text, devices, 8), 3u);
    EXPECT_EQ(devices[0], makedev(0, 21));
    EXPECT_EQ(devices[1], makedev(7, 0));
    EXPECT_EQ(devices[2], makedev(259, 3));
}

}  // namespace
