// Stamps written by sector must survive DOS's own buffers: sequences of targets that share
// directory sectors, run against a DOS that keeps stale copies of them (support/dos_buffers.h).
#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "support/dos_buffers.h"
#include "support/fake_dos.h"
#include "support/scripted_disk.h"
#include "timeval/packed_date_time.h"

namespace {

constexpr PackedDateTime OldStamp = 0x1A2B3C4Du;
constexpr PackedDateTime NewStamp = 0x28216000u;
constexpr PackedDateTime LaterStamp = 0x30000000u;

// Root (sector 10): SUB, A.TXT, C.TXT. SUB (cluster 5, sector 23): ".", "..", B.TXT, KID, KID2.
// KID (cluster 6): ".", "..", K.TXT. KID2 (cluster 7): ".", "..".
struct CoherenceTest : ::testing::Test {
    ScriptedDisk disk;
    ScriptedSearches searches;
    DosBuffers buffers{disk};
    std::map<std::string, FindRecord> entries;

    void SetUp() override {
        ResetFake();
        disk = ScriptedDisk();
        searches = ScriptedSearches();
        buffers.copies.clear();
        buffers.dirty.clear();
        buffers.lazyWrites = false;
        entries.clear();
        disk.Install();
        searches.Install();
        ScriptedDisk::ServeGeometry();
        WorkTime = NewStamp;
        UnixMode = false;
        auto place = [this](const std::string& path, uint32_t cluster, uint16_t index,
                            const std::string& name, uint8_t attr) {
            entries[path] = disk.Place(cluster, index, name, attr, OldStamp, attr & 0x10 ? 0 : 9);
            return entries[path];
        };
        const FindRecord sub = place("SUB", 0, 3, "SUB", 0x10);
        const FindRecord a = place("A.TXT", 0, 4, "A.TXT", 0x20);
        const FindRecord c = place("C.TXT", 0, 5, "C.TXT", 0x20);
        const FindRecord dot = place("SUB\\.", 5, 0, ".", 0x10);
        const FindRecord dotdot = place("SUB\\..", 5, 1, "..", 0x10);
        const FindRecord b = place("SUB\\B.TXT", 5, 2, "B.TXT", 0x20);
        const FindRecord kid = place("SUB\\KID", 5, 3, "KID", 0x10);
        const FindRecord kid2 = place("SUB\\KID2", 5, 4, "KID2", 0x10);
        const FindRecord kidDot = place("SUB\\KID\\.", 6, 0, ".", 0x10);
        const FindRecord kidDotDot = place("SUB\\KID\\..", 6, 1, "..", 0x10);
        const FindRecord k = place("SUB\\KID\\K.TXT", 6, 2, "K.TXT", 0x20);
        const FindRecord kid2Dot = place("SUB\\KID2\\.", 7, 0, ".", 0x10);
        const FindRecord kid2DotDot = place("SUB\\KID2\\..", 7, 1, "..", 0x10);
        for (const char* path : {"SUB", "A.TXT", "C.TXT", "SUB\\B.TXT", "SUB\\KID\\K.TXT"})
            searches.Add(path, {entries[path]});
        searches.Add("SUB\\*.*", {dot, dotdot, b, kid, kid2});
        searches.Add("SUB\\KID\\*.*", {kidDot, kidDotDot, k});
        searches.Add("SUB\\KID2\\*.*", {kid2Dot, kid2DotDot});
        buffers.files = {
            {"A.TXT", {10, 4}}, {"C.TXT", {10, 5}}, {"SUB\\B.TXT", {23, 2}}, {"SUB\\KID\\K.TXT", {24, 2}}};
        buffers.Install();
        (void)sub, (void)a, (void)c;
    }

    // Targets in order; "/u" switches to UNIX mode; "later SUB" and "later root": a program run
    // after kronset creates a file in that directory's first sector.
    std::string Run(const std::vector<std::string>& steps) {
        for (const std::string& step : steps) {
            if (step == "/u") {
                UnixMode = true;
            } else if (step == "later SUB") {
                buffers.CreateEntry(23, 6, "NEW     TXT", LaterStamp);
            } else if (step == "later root") {
                buffers.CreateEntry(10, 6, "NEW     TXT", LaterStamp);
            } else {
                strcpy(TargetName, step.c_str());
                EXPECT_EQ(RunCaptured([] { ProcessTargetArgument(TargetName); }), -1);
            }
        }
        buffers.Commit();  // whatever DOS still holds reaches the disk in the end
        return Fake().output;
    }

    std::vector<std::string> Stamped() {
        std::vector<std::string> stamped;
        for (const auto& e : entries) {
            const FindRecord& r = e.second;
            if (disk.StampAt(r.dirCluster(), r.entryIndex()) == NewStamp) stamped.push_back(e.first);
        }
        return stamped;
    }
};

TEST_F(CoherenceTest, SequencesThatShareDirectorySectorsKeepEveryStamp) {
    const struct {
        const char* what;
        std::vector<std::string> steps;
        std::vector<std::string> stamped;  // in the order of the map's keys
    } cases[] = {
        {"a directory, then a file in the same directory sector",
         {"SUB", "A.TXT"},
         {"A.TXT", "SUB", "SUB\\.", "SUB\\.."}},
        {"a directory, then a file inside it",
         {"SUB", "SUB\\B.TXT"},
         {"SUB", "SUB\\.", "SUB\\..", "SUB\\B.TXT"}},
        {"file, directory, file", {"A.TXT", "SUB", "C.TXT"}, {"A.TXT", "C.TXT", "SUB", "SUB\\.", "SUB\\.."}},
        {"UNIX mode, two children, then a file in one child",
         {"/u", "SUB", "SUB\\KID\\K.TXT"},
         {"SUB", "SUB\\.", "SUB\\KID2\\..", "SUB\\KID\\..", "SUB\\KID\\K.TXT"}},
        {"a later program creates files in the directory and its parent",
         {"SUB", "later SUB", "later root"},
         {"SUB", "SUB\\.", "SUB\\.."}},
    };
    for (const bool lazy : {false, true}) {
        for (const auto& c : cases) {
            const std::string what = std::string(c.what) + (lazy ? ", lazy writes" : "");
            SetUp();
            buffers.lazyWrites = lazy;
            const std::string out = Run(c.steps);
            EXPECT_EQ(out.find("Fehler"), std::string::npos) << what << "\n" << out;
            EXPECT_EQ(Stamped(), c.stamped) << what;
            if (c.steps.back() == "later root") {
                EXPECT_EQ(LoadDword(disk.Entry(23, 6) + 0x16), LaterStamp) << what;
                EXPECT_EQ(LoadDword(disk.Entry(10, 6) + 0x16), LaterStamp) << what;
            }
        }
    }
}

TEST_F(CoherenceTest, FlushedInsideTheLockAroundTheSectorsOnly) {
    // Only the handle method wrote: DOS's buffers are its own business.
    Run({"A.TXT", "SUB\\B.TXT"});
    EXPECT_TRUE(disk.log.empty());

    // Each rewrite: the flush follows the lock, precedes the read, follows the write.
    disk.log.clear();
    Run({"SUB"});
    const std::vector<std::string> rewrite10 = {"lock", "flush", "read 10", "write 10", "flush", "unlock"};
    const std::vector<std::string> rewrite23 = {"lock", "flush", "read 23", "write 23", "flush", "unlock"};
    std::vector<std::string> expected = rewrite10;
    expected.insert(expected.end(), rewrite23.begin(), rewrite23.end());
    expected.insert(expected.end(), rewrite23.begin(), rewrite23.end());
    EXPECT_EQ(disk.log, expected);
}

}  // namespace
