#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_dos.h"
#include "writers/drive_geometry.h"
#include "writers/sector_access.h"

namespace {

// One call of a disk service, as the program made it.
struct Call {
    std::string service;  // "read", "write" (INT 25h/26h) or "ext" (AX=7305h)
    int drive;
    int count;  // CX; the mode word for "ext"
    int sector;
    const void* buffer;
    bool operator==(const Call& o) const {
        return service == o.service && drive == o.drive && count == o.count && sector == o.sector &&
               buffer == o.buffer;
    }
};

std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << c.service << " drive " << c.drive << " cx " << c.count << " sector " << c.sector
              << (c.buffer == SectorBuffer        ? " SectorBuffer"
                  : c.buffer == DiskAddressPacket ? " DiskAddressPacket"
                                                  : " ?");
}

// Each service answers from its own script: AX values for successive failures, 0 for success.
struct Services {
    std::vector<Call> calls;
    std::vector<uint16_t> classicAnswers, packetAnswers, extAnswers;

    static bool Answer(std::vector<uint16_t>& answers, uint16_t& ax) {
        const uint16_t a = answers.empty() ? 0 : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        ax = a;
        return a == 0;
    }

    void Install() {
        auto abs = [this](const char* name) {
            return [this, name](uint8_t d, uint16_t count, uint16_t sector, void* buffer, uint16_t& ax) {
                calls.push_back({name, d, count, sector, buffer});
                return Answer(count == AbsPacketForm ? packetAnswers : classicAnswers, ax);
            };
        };
        Fake().absRead = abs("read");
        Fake().absWrite = abs("write");
        Fake().extAbsReadWrite = [this](uint8_t d, uint16_t mode, void* packet, uint16_t& ax) {
            calls.push_back({"ext", d, mode, 0, packet});
            return Answer(extAnswers, ax);
        };
    }
};

void UseDrive(uint8_t flags) {
    DriveGeometry = {2, 100, 50, 0, flags, 0, 0, 0, 0, 0, 0};  // drive C:, 0-based
    GeometryState = GeometryValid;
}

TEST(SectorAccess, FormFollowsTheFlagsAndExtendedTakesPrecedence) {
    const void* buf = SectorBuffer;
    const void* dap = DiskAddressPacket;
    const struct {
        uint8_t flags;
        Call read, write;
    } cases[] = {
        {0, {"read", 2, 1, 0x2345, buf}, {"write", 2, 1, 0x2345, buf}},  // low 16 bits only
        {UsePacketForm, {"read", 2, 0xFFFF, 0, dap}, {"write", 2, 0xFFFF, 0, dap}},
        {UseExtendedAccess, {"ext", 3, 0x0000, 0, dap}, {"ext", 3, 0x4001, 0, dap}},
        {UsePacketForm | UseExtendedAccess, {"ext", 3, 0x0000, 0, dap}, {"ext", 3, 0x4001, 0, dap}},
    };
    for (const auto& c : cases) {
        ResetFake();
        Services s;
        s.Install();
        UseDrive(c.flags);
        SetStartSector(0x00012345);
        EXPECT_EQ(ReadDirSector(), 0);
        EXPECT_EQ(WriteDirSector(), 0);
        EXPECT_EQ(s.calls, (std::vector<Call>{c.read, c.write})) << int(c.flags);
        EXPECT_EQ(DriveGeometry.accessFlags, c.flags);
    }
}

TEST(SectorAccess, PacketCarriesFullSectorOneSectorAndTheBufferAddress) {
    ResetFake();
    Services s;
    s.Install();
    UseDrive(UsePacketForm);
    SetStartSector(0x89ABCDEF);
    ReadDirSector();
    EXPECT_EQ(LoadDword(DiskAddressPacket + Dap::StartSectorOffset), 0x89ABCDEFu);
    EXPECT_EQ(LoadWord(DiskAddressPacket + Dap::SectorCountOffset), 1);
    EXPECT_EQ(FakeNearPointer(LoadDword(DiskAddressPacket + Dap::BufferAddressOffset)),
              static_cast<void*>(SectorBuffer));
}

TEST(SectorAccess, ResultIsErrorLowBytePlus19Mod256InEveryForm) {
    const struct {
        uint8_t flags;
        uint16_t ax;
        int result;
    } cases[] = {
        {0, 0x8002, 21},  // drive not ready
        {0, 0x0400, 19},  // write-protected
        {0, 0x000F, 34},
        {0, 0x01F0, 3},  // wraps at 256
        {UsePacketForm, 0x0408, 27},
        {UsePacketForm, 0x02ED, 0},  // 237 + 19 wraps to 0
        {UseExtendedAccess, 0x0005, 24},
        {UseExtendedAccess, 0x12F1, 4},
    };
    for (const auto& c : cases) {
        for (bool write : {false, true}) {
            ResetFake();
            Services s;
            s.Install();
            UseDrive(c.flags);
            s.classicAnswers = s.packetAnswers = s.extAnswers = {c.ax};
            EXPECT_EQ(write ? WriteDirSector() : ReadDirSector(), c.result)
                << std::hex << c.ax << " flags " << int(c.flags);
            EXPECT_EQ(s.calls.size(), 1u) << "no retry";
            EXPECT_EQ(DriveGeometry.accessFlags, c.flags);
        }
    }
}

TEST(SectorAccess, Refusal0207SwitchesToPacketFormUntilTheNextQuery) {
    ResetFake();
    Services s;
    s.Install();
    UseDrive(0);
    SetStartSector(70000);
    s.classicAnswers = {0x0207};
    EXPECT_EQ(ReadDirSector(), 0);
    EXPECT_EQ(DriveGeometry.accessFlags, UsePacketForm);
    EXPECT_EQ(WriteDirSector(), 0);  // straight to the packet form
    EXPECT_EQ(ReadDirSector(), 0);
    const void* dap = DiskAddressPacket;
    EXPECT_EQ(s.calls, (std::vector<Call>{{"read", 2, 1, 70000 & 0xFFFF, SectorBuffer},
                                          {"read", 2, 0xFFFF, 0, dap},
                                          {"write", 2, 0xFFFF, 0, dap},
                                          {"read", 2, 0xFFFF, 0, dap}}));

    // The next geometry query clears the flag: the classic form is tried again.
    Fake().getDpb = [](uint8_t, uint8_t* block) -> uint8_t {
        block[0] = 2;
        StoreWord(block + 2, 512);
        StoreWord(block + 0x0B, 40);   // first data sector
        StoreWord(block + 0x0D, 100);  // highest cluster
        StoreWord(block + 0x0F, 1);    // sectors per FAT
        return 0;
    };
    ASSERT_TRUE(QueryGeometry(3));
    s.calls.clear();
    EXPECT_EQ(WriteDirSector(), 0);
    EXPECT_EQ(s.calls, (std::vector<Call>{{"write", 2, 1, 70000 & 0xFFFF, SectorBuffer}}));
}

TEST(SectorAccess, Refusal0207ByTheWriteAlsoSwitches) {
    ResetFake();
    Services s;
    s.Install();
    UseDrive(0);
    s.classicAnswers = {0x0207};
    s.packetAnswers = {0x0408};
    EXPECT_EQ(WriteDirSector(), 27);  // the packet form's own result
    EXPECT_EQ(DriveGeometry.accessFlags, UsePacketForm);
    EXPECT_EQ(s.calls.size(), 2u);
}

TEST(SectorAccess, OnlyTheWholeWord0207Switches) {
    for (uint16_t ax : {0x0107, 0x0307, 0x0208}) {
        ResetFake();
        Services s;
        s.Install();
        UseDrive(0);
        s.classicAnswers = {ax};
        EXPECT_EQ(ReadDirSector(), (ax & 0xFF) + 19);
        EXPECT_EQ(DriveGeometry.accessFlags, 0);
        EXPECT_EQ(s.calls.size(), 1u);
    }
}

TEST(SectorAccess, LockAndUnlockLevelOneOfTheDrive) {
    ResetFake();
    std::vector<std::string> calls;
    Fake().lockVolume = [&](uint8_t d, uint8_t level, uint16_t permissions) {
        calls.push_back("lock " + std::to_string(d) + " " + std::to_string(level) + " " +
                        std::to_string(permissions));
    };
    Fake().unlockVolume = [&](uint8_t d) { calls.push_back("unlock " + std::to_string(d)); };
    UseDrive(0);
    LockVolume();
    UnlockVolume();
    EXPECT_EQ(calls, (std::vector<std::string>{"lock 3 1 1", "unlock 3"}));
}

}  // namespace
