// Host folders in-process: lookups never leave the mapped folder (with openat2 and with the walk
// of kernels that lack it), the listing shows what DOS sees, stamps are clamped to the FAT range,
// setting the time keeps the access time, and searches open at once keep their own listings.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos_services.h"
#include "platform/host/drives/drive_setup.h"
#include "platform/host/testing/fault_plan.h"
#include "platform/host/folder/folder_access.h"

namespace {

constexpr uint32_t FirstStamp = 0x00210000;  // 1.1.1980 00:00:00
constexpr uint32_t LastStamp = 0xFF9FBF7D;   // 31.12.2107 23:59:58

void Shell(const std::string& script) { ASSERT_EQ(system(script.c_str()), 0) << script; }

class Folder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kronset-folder-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        root = base + "/root";
        // outside.txt lies next to the mapped folder; every link below tries to reach it.
        Shell("cd " + base +
              " && mkdir -p root/sub/deep && echo secret > outside.txt && cd root && "
              "echo x > sub/file.txt && echo ro > sub/ReadOnly.TXT && chmod 444 sub/ReadOnly.TXT && "
              "echo long > 'sub/Long Name.text' && mkfifo sub/fifo && "
              "ln -s ../../outside.txt sub/rel_out.txt && ln -s " +
              base +
              "/outside.txt sub/abs_out.txt && "
              "ln -s file.txt sub/in_link.txt && ln -s .. up && ln -s .. sub/parent");
        ResetFaultPlan();
        setenv("TZ", "UTC", 1);
        tzset();
        ASSERT_EQ(folder.Open(root.c_str()), 0);
    }

    void TearDown() override {
        ResetFaultPlan();
        ResetDrives();
        Shell("rm -rf " + base);
    }

    std::string base, root;
    HostFolder folder;
};

TEST_F(Folder, LookupsNeverLeaveTheFolder) {
    const struct {
        const char* path;
        bool withOpenat2;  // opened when openat2 resolves it
        bool withWalk;     // opened by the walk, which follows no link at all
    } cases[] = {
        {"sub/file.txt", true, true},      {"", true, true},
        {"sub/in_link.txt", true, false},  {"sub/parent/sub/file.txt", true, false},
        {"../outside.txt", false, false},  {"sub/../../outside.txt", false, false},
        {"sub/rel_out.txt", false, false}, {"sub/abs_out.txt", false, false},
        {"up/outside.txt", false, false},  {"/etc/passwd", false, false},
        {"sub/./file.txt", true, false},
    };
    for (const bool walk : {false, true}) {
        TheFaultPlan.noOpenat2 = walk;
        for (const auto& c : cases) {
            const int fd = folder.OpenBeneath(c.path, O_RDONLY);
            EXPECT_EQ(fd >= 0, walk ? c.withWalk : c.withOpenat2) << c.path << (walk ? " (walk)" : "");
            if (fd >= 0) close(fd);
        }
    }
}

TEST_F(Folder, ListingShowsWhatDosSees) {
    for (const bool walk : {false, true}) {
        TheFaultPlan.noOpenat2 = walk;
        std::vector<FolderEntry> entries;
        ASSERT_EQ(folder.List("sub", entries), 0);
        std::vector<std::string> shown;
        for (const FolderEntry& e : entries) {
            shown.push_back(e.shortName + "/" + std::to_string(e.attr) + "/" + std::to_string(e.size));
            // The 32-byte form the searches judge: 8 + 3 name, attribute, stamp, size.
            EXPECT_EQ(e.dirEntry[11], e.attr);
            EXPECT_EQ(LoadDword(e.dirEntry + 0x16), e.stamp);
            EXPECT_EQ(LoadDword(e.dirEntry + 0x1C), e.size);
        }
        // Sorted by host name; no fifo, no link that leads out; the walk shows no link at all.
        std::vector<std::string> expected = {
            "./16/0", "../16/0", "LONGNA~1.TEX/32/5", "READONLY.TXT/33/3", "DEEP/16/0", "FILE.TXT/32/2"};
        if (!walk) expected.insert(expected.end(), {"IN_LINK.TXT/32/2", "PARENT/16/0"});
        EXPECT_EQ(shown, expected) << (walk ? "walk" : "openat2");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(entries[2].dirEntry), 11), "LONGNA~1TEX");
    }
    std::vector<FolderEntry> top;
    ASSERT_EQ(folder.List("", top), 0);
    EXPECT_EQ(top.front().shortName, "SUB");  // the root shows neither "." nor ".."
    EXPECT_EQ(folder.List("nosuch", top), -ENOENT);
}

TEST_F(Folder, StampsAreClampedToTheFatRange) {
    EXPECT_EQ(HostFolder::StampOf(0), FirstStamp);
    EXPECT_EQ(HostFolder::StampOf(-5000000000LL), FirstStamp);
    EXPECT_EQ(HostFolder::StampOf(315532800), FirstStamp);
    EXPECT_EQ(HostFolder::StampOf(946684813), 0x28210006u);  // 1.1.2000 00:00:13, seconds halved
    EXPECT_EQ(HostFolder::StampOf(4354819199LL), LastStamp);
    EXPECT_EQ(HostFolder::StampOf(4354819200LL), LastStamp);
    EXPECT_EQ(HostFolder::StampOf(99999999999LL), LastStamp);
}

TEST_F(Folder, SettingTheTimeKeepsTheAccessTime) {
    const std::string path = root + "/sub/file.txt";
    const struct timespec before[2] = {{123456789, 0}, {123456789, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), before, 0), 0);
    for (const int flags : {O_RDONLY, O_PATH}) {  // an O_PATH handle for a file that may not be read
        const int fd = folder.OpenBeneath("sub/file.txt", flags);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(HostFolder::SetModificationTime(fd, 0x28210006), 0);  // 1.1.2000 00:00:12 UTC
        close(fd);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, 946684812);
        EXPECT_EQ(st.st_mtim.tv_nsec, 0);
        EXPECT_EQ(st.st_atim.tv_sec, 123456789);
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), before, 0), 0);
    }
}

TEST_F(Folder, SearchesOpenAtOnceAllGoOn) {
    // More subfolders of three files each than listings are kept, searched all at once: every
    // search goes on to its end, the oldest ones from their folders read again. A file added to
    // the first folder meanwhile sorts before the one reported: the search goes on after that.
    constexpr int Folders = 80;
    std::string script = "cd " + root;
    for (int i = 0; i < Folders; ++i)
        script += " && mkdir d" + std::to_string(i) + " && touch d" + std::to_string(i) + "/a d" +
                  std::to_string(i) + "/b d" + std::to_string(i) + "/c";
    Shell(script);
    HostOptions options;
    options.drives[0] = {'E', root.c_str()};
    options.driveCount = 1;
    ASSERT_TRUE(ConfigureDrives(options));
    FindRecord records[Folders];
    for (int i = 0; i < Folders; ++i) {
        const std::string pattern = "E:\\D" + std::to_string(i) + "\\?";
        DosFindFirst(pattern.c_str(), 0x00, records[i]);  // files only: "?" also matches "."
        ASSERT_EQ(LastError, 0);
        EXPECT_EQ(records[i].searchDrive(), 0x85);
        EXPECT_EQ(std::string(records[i].nameChars(), records[i].nameLength()), "A");
        EXPECT_EQ(records[i].entryIndex(), 2);  // after "." and ".."
    }
    Shell("touch " + root + "/d0/0");
    for (int i = 0; i < Folders; ++i) {
        std::string names;
        for (DosFindNext(records[i]); LastError == 0; DosFindNext(records[i]))
            names.append(records[i].nameChars(), 1);
        EXPECT_EQ(names, "BC") << i;
        EXPECT_EQ(LastError, 18);
    }
}

}  // namespace
