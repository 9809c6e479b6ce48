// The drives of the in-process host tests: FAT16 and FAT32 images made by mkfs.fat and mtools
// (SUB with K1 and K2; BIG, whose LAST lies in its second cluster), a fresh copy of one mapped
// as drive C: for each test, the fault plan reset around it.
#pragma once
#include <fcntl.h>
#include <setjmp.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "kronset.h"
#include "platform/dos_services.h"
#include "platform/host/console/output_buffer.h"
#include "platform/host/console/run_end.h"
#include "platform/host/drives/drive_setup.h"
#include "platform/host/drives/drive_table.h"
#include "platform/host/process/command_tail.h"
#include "platform/host/process/run_clock.h"
#include "platform/host/services/far_address.h"
#include "platform/host/testing/fault_plan.h"
#include "platform/host/fat/mount_check.h"
#include "image_fixture.h"

inline std::string TempDir;  // the images of the suite that runs now

inline std::vector<char> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<char> bytes(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

class HostDrives : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TempDir = MakeImageFolder(
            "kronset-host",
            MakeFat16("base.img") +
                " && "
                "mmd -i base.img ::/SUB && echo text > FILE.TXT && mcopy -i base.img FILE.TXT ::/SUB/ && "
                "mmd -i base.img ::/SUB/K1 ::/SUB/K2 && "
                // BIG: LAST is its 23rd entry, in its second cluster.
                "mmd -i base.img ::/BIG && for i in $(seq 10 29); do "
                "mcopy -i base.img FILE.TXT ::/BIG/F$i.TXT; done && mmd -i base.img ::/BIG/LAST && "
                "mkfs.fat -C -F 32 -s 1 -i 1234ABCD --invariant base32.img 34000 >/dev/null && "
                "mmd -i base32.img ::/SUB && mcopy -i base32.img FILE.TXT ::/SUB/ && "
                "mmd -i base32.img ::/SUB/K1 ::/SUB/K2");
        ASSERT_FALSE(TempDir.empty());
    }

    static void TearDownTestSuite() { ASSERT_TRUE(RemoveImageFolder(TempDir)); }

    void SetUp() override {
        image = TempDir + "/work.img";
        ResetFaultPlan();
        ASSERT_TRUE(MapFreshCopy(TempDir + "/base.img", image));
        StoreDword(packet, 0);
        StoreWord(packet + 4, 1);
        StoreDword(packet + 6, DosFarAddress(buffer));
    }

    void TearDown() override {
        ResetDrives();
        ResetFaultPlan();
    }

    bool Stamp(const char* path, uint16_t time, uint16_t date) {
        uint16_t handle;
        if (!DosOpenFile(path, OpenReadCompatible, handle)) return false;
        const bool set = DosSetFileTime(handle, time, date);
        return DosCloseFile(handle) && set;
    }

    // Whether another open file description can take the image's exclusive lock right now.
    bool ImageLockFree() {
        const int fd = open(image.c_str(), O_RDONLY);
        const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
        close(fd);
        return free;
    }

    std::string image;
    uint8_t buffer[512];
    uint8_t packet[10];
    uint16_t ax = 0;
};
