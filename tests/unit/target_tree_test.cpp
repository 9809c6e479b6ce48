// The recursive walk of a target argument, against scripted searches: its order, the paths in
// its lines, what it opens, the directory too deep to walk, and the not-found line.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "cli/cli.h"
#include "support/fake_dos.h"
#include "support/scripted_disk.h"
#include "timeval/packed_date_time.h"
#include "writers/drive_geometry.h"

namespace {

constexpr PackedDateTime OldStamp = 0x1A2B3C4Du;
constexpr PackedDateTime NewStamp = 0x28216000u;

// BASE (the target's directory part, BaseLength characters with its "\"): A.TXT, SUB. SUB: ".",
// "..", B.TXT, DEEPER. DEEPER lies one level beyond what the walk may enter.
constexpr size_t BaseLength = 60;

struct TreeTest : ::testing::Test {
    ScriptedDisk disk;
    ScriptedSearches searches;
    std::vector<std::string> opened;
    std::string base = std::string(BaseLength - 1, 'P') + "\\";

    void SetUp() override {
        ResetFake();
        disk.Install();
        searches.Install();
        ScriptedDisk::ServeGeometry();
        WorkTime = NewStamp;
        UnixMode = false;
        SetTargetSwitches(true, false);
        Fake().openFile = [this](const char* path, uint8_t, uint16_t& handle) {
            opened.push_back(path);
            handle = 5;
            return true;
        };
        Fake().setFileTime = [](uint16_t, uint16_t, uint16_t) {
            LastError = 0;
            return true;
        };
        const FindRecord a = disk.Place(4, 2, "A.TXT", 0x20, OldStamp, 1);
        const FindRecord sub = disk.Place(4, 3, "SUB", 0x10, OldStamp);
        const FindRecord dot = disk.Place(5, 0, ".", 0x10, OldStamp);
        const FindRecord dotdot = disk.Place(5, 1, "..", 0x10, OldStamp);
        const FindRecord b = disk.Place(5, 2, "B.TXT", 0x20, OldStamp, 2);
        const FindRecord deeper = disk.Place(5, 3, "DEEPER", 0x10, OldStamp);
        searches.Add(base + "*.TXT", {a});
        searches.Add(base + "*.*", {a, sub});
        searches.Add(base + "SUB\\*.TXT", {b});
        searches.Add(base + "SUB\\*.*", {dot, dotdot, b, deeper});
        searches.Add(base + "*.XYZ", {}, 18);
        searches.Add(base + "SUB\\*.XYZ", {}, 18);
    }

    void TearDown() override { SetTargetSwitches(false, false); }

    std::string Run(const std::string& target) {
        strcpy(TargetName, target.c_str());
        EXPECT_EQ(RunCaptured([] { ProcessTargetArgument(TargetName); }), -1);
        return Fake().output;
    }
};

TEST_F(TreeTest, WalksDepthFirstNamingEachMatchByItsPath) {
    EXPECT_EQ(Run(base + "*.TXT"), "Datei A.TXT okay.\r\n"
                                   "Datei SUB\\B.TXT okay.\r\n"
                                   "Fehler 3 bei Verzeichnis SUB\\DEEPER!\r\n");
    EXPECT_EQ(opened, (std::vector<std::string>{base + "A.TXT", base + "SUB\\B.TXT"}));
    // DEEPER is never searched: its path would not fit what a handle may open.
    for (const std::string& p : searches.Patterns()) EXPECT_EQ(p.find("DEEPER"), std::string::npos) << p;
}

TEST_F(TreeTest, BelowTheTopDotEntriesGiveNoLines) {
    EXPECT_EQ(Run(base + "*.*"), "Datei A.TXT okay.\r\n"
                                 "Verzeichnis SUB okay.\r\n"
                                 "Datei SUB\\B.TXT okay.\r\n"
                                 "Fehler 3 bei Verzeichnis SUB\\DEEPER!\r\n"
                                 "Fehler 3 bei Verzeichnis SUB\\DEEPER!\r\n");
    // DEEPER's "." and ".." lie beyond what a listing may name: it keeps its stamp (first line),
    // and the walk does not enter it (second line).
    EXPECT_EQ(disk.StampAt(5, 3), OldStamp);
    // A wildcard target's directory is listed from its own path: its "." and ".." get the stamp.
    EXPECT_EQ(disk.StampAt(5, 0), NewStamp);
    EXPECT_EQ(disk.StampAt(5, 1), NewStamp);
}

TEST_F(TreeTest, NoMatchAnywhereGivesOneNotFoundLine) {
    // After the walk, which still reports the directory it could not enter.
    EXPECT_EQ(Run(base + "*.XYZ"), "Fehler 3 bei Verzeichnis SUB\\DEEPER!\r\n"
                                   "Fehler 18: Konnte Datei " +
                                       base + "*.XYZ nicht finden!?\r\n");
}

}  // namespace
