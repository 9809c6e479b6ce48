#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/match_records.h"
#include "support/fake_dos.h"
#include "support/scripted_disk.h"
#include "timeval/packed_date_time.h"
#include "writers/drive_geometry.h"

namespace {

constexpr PackedDateTime OldStamp = 0x1A2B3C4Du;
constexpr PackedDateTime NewStamp = 0x28216000u;

// Root: SUB (cluster 5) at entry 3. SUB: ".", "..", FILE.TXT, KID (cluster 6), KID2 (cluster 7).
// KID and KID2: ".", "..". Each directory listing is scripted as DOS would return it.
struct DirectoryTest : ::testing::Test {
    ScriptedDisk disk;
    ScriptedSearches searches;
    FindRecord sub, dot, dotdot, file, kid, kid2, kidDotDot, kid2DotDot;

    void SetUp() override {
        ResetFake();
        disk.Install();
        searches.Install();
        ScriptedDisk::ServeGeometry();
        WorkTime = NewStamp;
        UnixMode = false;
        sub = disk.Place(0, 3, "SUB", 0x10, OldStamp);
        dot = disk.Place(5, 0, ".", 0x10, OldStamp);
        dotdot = disk.Place(5, 1, "..", 0x10, OldStamp);
        file = disk.Place(5, 2, "FILE.TXT", 0x20, OldStamp, 12);
        kid = disk.Place(5, 3, "KID", 0x10, OldStamp);
        kid2 = disk.Place(5, 4, "KID2", 0x10, OldStamp);
        const FindRecord kidDot = disk.Place(6, 0, ".", 0x10, OldStamp);
        kidDotDot = disk.Place(6, 1, "..", 0x10, OldStamp);
        const FindRecord kid2Dot = disk.Place(7, 0, ".", 0x10, OldStamp);
        kid2DotDot = disk.Place(7, 1, "..", 0x10, OldStamp);
        searches.Add("SUB", {sub});
        searches.Add("SUB\\*.*", {dot, dotdot, file, kid, kid2});
        searches.Add("SUB\\KID\\*.*", {kidDot, kidDotDot});
        searches.Add("SUB\\KID2\\*.*", {kid2Dot, kid2DotDot});
    }

    std::string Run(const std::string& target) {
        strcpy(TargetName, target.c_str());
        EXPECT_EQ(RunCaptured([] { ProcessTargetArgument(TargetName); }), -1);
        return Fake().output;
    }

    uint32_t StampOf(const FindRecord& r) { return disk.StampAt(r.dirCluster(), r.entryIndex()); }

    // Which of the interesting entries carry the new stamp afterwards.
    std::vector<std::string> Stamped() {
        const std::pair<const char*, const FindRecord*> all[] = {
            {"SUB", &sub},  {".", &dot},   {"..", &dotdot}, {"FILE.TXT", &file},
            {"KID", &kid},  {"KID2", &kid2}, {"KID\\..", &kidDotDot}, {"KID2\\..", &kid2DotDot}};
        std::vector<std::string> stamped;
        for (const auto& e : all)
            if (StampOf(*e.second) == NewStamp) stamped.push_back(e.first);
        return stamped;
    }
};

TEST_F(DirectoryTest, DosModeStampsOwnEntryDotAndDotDot) {
    EXPECT_EQ(Run("SUB"), "Verzeichnis SUB okay.\r\n");
    EXPECT_EQ(Stamped(), (std::vector<std::string>{"SUB", ".", ".."}));
    EXPECT_EQ(searches.Patterns(), (std::vector<std::string>{"SUB", "SUB\\*.*"}));
    EXPECT_EQ(searches.Continued("SUB\\*.*"), 1u);  // from "." to "..", then no further
}

TEST_F(DirectoryTest, UnixModeStampsOwnEntryDotAndEveryChildsDotDot) {
    UnixMode = true;
    EXPECT_EQ(Run("SUB"), "Verzeichnis SUB okay.\r\n");
    EXPECT_EQ(Stamped(), (std::vector<std::string>{"SUB", ".", "KID\\..", "KID2\\.."}));
    EXPECT_EQ(searches.Patterns(),
              (std::vector<std::string>{"SUB", "SUB\\*.*", "SUB\\KID\\*.*", "SUB\\KID2\\*.*"}));
    // The listing runs to its end; each child's listing stops at its "..".
    EXPECT_EQ(searches.Continued("SUB\\*.*"), 5u);
    EXPECT_EQ(searches.Continued("SUB\\KID\\*.*"), 1u);
    EXPECT_EQ(searches.Continued("SUB\\KID2\\*.*"), 1u);
    EXPECT_EQ(searches.Continued("SUB"), 1u);  // the argument's search goes on after the directory
}

TEST_F(DirectoryTest, EachSearchKeepsItsOwnRecord) {
    UnixMode = true;
    Run("SUB");
    ASSERT_EQ(searches.started.size(), 4u);
    EXPECT_EQ(searches.started[0].second, &MatchRecord);
    EXPECT_EQ(searches.started[1].second, &ListRecord);
    EXPECT_EQ(searches.started[2].second, &ChildListRecord);
    EXPECT_EQ(searches.started[3].second, &ChildListRecord);
}

TEST_F(DirectoryTest, UnixModeWithoutChildDirectories) {
    UnixMode = true;
    searches.Add("SUB\\*.*", {dot, dotdot, file});
    Run("SUB");
    EXPECT_EQ(Stamped(), (std::vector<std::string>{"SUB", "."}));
}

TEST_F(DirectoryTest, DosModeEndsTheListingAtDotDot) {
    // ".." before ".": the listing ends at "..", "." keeps its stamp.
    searches.Add("SUB\\*.*", {dotdot, dot, file, kid});
    EXPECT_EQ(Run("SUB"), "Verzeichnis SUB okay.\r\n");
    EXPECT_EQ(Stamped(), (std::vector<std::string>{"SUB", ".."}));
}

TEST_F(DirectoryTest, ChildFailuresAreSilentAndLeaveTheOtherChildren) {
    for (bool listingFails : {true, false}) {
        disk = ScriptedDisk();
        searches = ScriptedSearches();
        SetUp();
        UnixMode = true;
        if (listingFails) {
            searches.Add("SUB\\KID\\*.*", {}, 3);
        } else {
            // KID's ".." on the disk no longer matches its search result.
            StoreDword(disk.Entry(ScriptedDisk::LayoutSector(6, 1), 1) + 0x1C, 1);
        }
        EXPECT_EQ(Run("SUB"), "Verzeichnis SUB okay.\r\n") << listingFails;
        EXPECT_EQ(Stamped(), (std::vector<std::string>{"SUB", ".", "KID2\\.."})) << listingFails;
    }
}

TEST_F(DirectoryTest, ChildWithoutDotDotIsLeftAlone) {
    UnixMode = true;
    searches.Add("SUB\\KID\\*.*", {file});
    EXPECT_EQ(Run("SUB"), "Verzeichnis SUB okay.\r\n");
    EXPECT_EQ(Stamped(), (std::vector<std::string>{"SUB", ".", "KID2\\.."}));
}

TEST_F(DirectoryTest, FailedRewritesInsideTheListingAreIgnored) {
    // "." differs on the disk; ".." is still rewritten and nothing more is printed.
    StoreDword(disk.Entry(ScriptedDisk::LayoutSector(5, 0), 0) + 0x1C, 1);
    EXPECT_EQ(Run("SUB"), "Verzeichnis SUB okay.\r\n");
    EXPECT_EQ(Stamped(), (std::vector<std::string>{"SUB", ".."}));
}

TEST_F(DirectoryTest, OwnEntryFailureReportsItsCodeAndListsNothing) {
    const struct {
        const char* what;
        uint16_t readAx;
        bool differs;
        std::string line;
    } cases[] = {
        {"differs", 0, true, "Fehler 0 bei Verzeichnis SUB!\r\n"},
        {"read fails", 0x0002, false, "Fehler 21 bei Verzeichnis SUB!\r\n"},
    };
    for (const auto& c : cases) {
        disk = ScriptedDisk();
        searches = ScriptedSearches();
        SetUp();
        disk.readFailAx = c.readAx;
        if (c.differs) disk.Entry(TestRootStart, 3)[0x0B] = 0x11;
        EXPECT_EQ(Run("SUB"), c.line) << c.what;
        EXPECT_EQ(searches.Patterns(), std::vector<std::string>{"SUB"}) << c.what;
        EXPECT_EQ(Stamped(), std::vector<std::string>{}) << c.what;
    }
}

TEST_F(DirectoryTest, GeometryFailureLineOnceThenTheSearchCode) {
    Fake().getDpb = [](uint8_t, uint8_t*) { return uint8_t{0xFF}; };
    Fake().getExtDpb = [](uint8_t, uint8_t*, uint16_t) { return false; };
    FindRecord remote = sub, remote2 = kid;
    remote.bytes[FindRecord::SearchDriveOffset] = 133;  // E: through a redirector
    remote2.bytes[FindRecord::SearchDriveOffset] = 133;
    searches.Add("E:\\*", {remote, remote2});
    EXPECT_EQ(Run("E:\\*"),
              "Fehler bei Bestimmung der Parameter f\x81r Laufwerk E: !\r\n"
              "Fehler 50 bei Verzeichnis SUB!\r\n"
              "Fehler 0 bei Verzeichnis KID!\r\n");
    EXPECT_TRUE(disk.log.empty());
}

TEST_F(DirectoryTest, ListingPatternsAreNeverCut) {
    // 80 characters of target: the listing patterns reach the search whole (84 and 89
    // characters); the search refuses patterns that long, and nothing else is named.
    UnixMode = true;
    const std::string target(80, 'D');
    searches.Add(target, {sub});
    searches.Add(target + "\\*.*", {dot, dotdot, kid});
    EXPECT_EQ(Run(target), "Verzeichnis SUB okay.\r\n");
    EXPECT_EQ(searches.Patterns(),
              (std::vector<std::string>{target, target + "\\*.*", target + "\\KID\\*.*"}));
}

TEST_F(DirectoryTest, DotArgumentRewritesDotAndThenItsListing) {
    // The match is "." itself; the listing ".\*.*" rewrites it once more (now it differs from
    // the listing's record, which still has the old stamp) and "..".
    searches.Add(".", {dot});
    searches.Add(".\\*.*", {dot, dotdot});
    EXPECT_EQ(Run("."), "Verzeichnis . okay.\r\n");
    EXPECT_EQ(Stamped(), (std::vector<std::string>{".", ".."}));
}

}  // namespace
