#include <gtest/gtest.h>
#include <string.h>

#include <functional>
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
            {"SUB", &sub}, {".", &dot},     {"..", &dotdot},         {"FILE.TXT", &file},
            {"KID", &kid}, {"KID2", &kid2}, {"KID\\..", &kidDotDot}, {"KID2\\..", &kid2DotDot}};
        std::vector<std::string> stamped;
        for (const auto& e : all)
            if (StampOf(*e.second) == NewStamp) stamped.push_back(e.first);
        return stamped;
    }
};

// One directory target, one mode, the disk and the listings as arranged: the line printed, the
// entries stamped and, where given, the patterns searched.
struct DirectoryCase {
    const char* what;
    bool unixMode;
    const char* target;
    std::function<void(DirectoryTest&)> arrange;
    std::string output;
    std::vector<std::string> stamped;
    std::vector<std::string> patterns;  // empty: not looked at
};

void Nothing(DirectoryTest&) {}

TEST_F(DirectoryTest, ModesListingsAndFailures) {
    const DirectoryCase cases[] = {
        {"DOS mode: own entry, \".\" and \"..\"",
         false,
         "SUB",
         Nothing,
         "Verzeichnis SUB okay.\r\n",
         {"SUB", ".", ".."},
         {"SUB", "SUB\\*.*"}},
        {"UNIX mode: own entry, \".\" and every child's \"..\"",
         true,
         "SUB",
         Nothing,
         "Verzeichnis SUB okay.\r\n",
         {"SUB", ".", "KID\\..", "KID2\\.."},
         {"SUB", "SUB\\*.*", "SUB\\KID\\*.*", "SUB\\KID2\\*.*"}},
        {"UNIX mode without child directories",
         true,
         "SUB",
         [](DirectoryTest& t) {
             t.searches.Add("SUB\\*.*", {t.dot, t.dotdot, t.file});
         },
         "Verzeichnis SUB okay.\r\n",
         {"SUB", "."},
         {}},
        // A damaged volume: a directory does not begin with "." in its first slot.
        {"a listing that does not begin with \".\" is nobody's: nothing in it is written",
         true,
         "SUB",
         [](DirectoryTest& t) {
             t.searches.Add("SUB\\*.*", {t.dotdot, t.dot, t.file, t.kid});
         },
         "Verzeichnis SUB okay.\r\n",
         {"SUB"},
         {"SUB", "SUB\\*.*"}},
        {"a listing whose \".\" is not in the first slot: nothing in it is written",
         false,
         "SUB",
         [](DirectoryTest& t) {
             t.searches.Add("SUB\\*.*", {t.file, t.dot, t.dotdot});
         },
         "Verzeichnis SUB okay.\r\n",
         {"SUB"},
         {"SUB", "SUB\\*.*"}},
        {"the listing fails with a critical error: the error line, nothing written",
         true,
         "SUB",
         [](DirectoryTest& t) { t.searches.Add("SUB\\*.*", {}, 154); },
         "Fehler 154 bei Verzeichnis SUB!\r\n",
         {},
         {"SUB", "SUB\\*.*"}},
        {"the listing finds no path: the error line, nothing written",
         false,
         "SUB",
         [](DirectoryTest& t) { t.searches.Add("SUB\\*.*", {}, 3); },
         "Fehler 3 bei Verzeichnis SUB!\r\n",
         {},
         {"SUB", "SUB\\*.*"}},
        {"a child's listing fails: its line, the other child still stamped",
         true,
         "SUB",
         [](DirectoryTest& t) { t.searches.Add("SUB\\KID\\*.*", {}, 3); },
         "Verzeichnis SUB okay.\r\nFehler 3 bei Verzeichnis SUB\\KID\\..!\r\n",
         {"SUB", ".", "KID2\\.."},
         {}},
        {"a child's \"..\" differs on the disk: silent, the other child still stamped",
         true,
         "SUB",
         [](DirectoryTest& t) {
             StoreDword(t.disk.Entry(ScriptedDisk::LayoutSector(6, 1), 1) + DirEntry::SizeOffset, 1);
         },
         "Verzeichnis SUB okay.\r\n",
         {"SUB", ".", "KID2\\.."},
         {}},
        {"a child without \"..\" is left alone",
         true,
         "SUB",
         [](DirectoryTest& t) { t.searches.Add("SUB\\KID\\*.*", {t.file}); },
         "Verzeichnis SUB okay.\r\n",
         {"SUB", ".", "KID2\\.."},
         {}},
        {"\".\" differs on the disk: \"..\" still stamped, nothing more printed",
         false,
         "SUB",
         [](DirectoryTest& t) {
             StoreDword(t.disk.Entry(ScriptedDisk::LayoutSector(5, 0), 0) + DirEntry::SizeOffset, 1);
         },
         "Verzeichnis SUB okay.\r\n",
         {"SUB", ".."},
         {}},
        // The listing begins before the own entry is rewritten; nothing in it is written then.
        {"own entry differs: code 0, nothing inside written",
         false,
         "SUB",
         [](DirectoryTest& t) { t.disk.Entry(TestRootStart, 3)[DirEntry::AttrOffset] = 0x11; },
         "Fehler 0 bei Verzeichnis SUB!\r\n",
         {},
         {"SUB", "SUB\\*.*"}},
        {"own entry's read fails: its SectorResult, nothing inside written",
         false,
         "SUB",
         [](DirectoryTest& t) { t.disk.readFailAx = 0x0002; },
         "Fehler 21 bei Verzeichnis SUB!\r\n",
         {},
         {"SUB", "SUB\\*.*"}},
        // The match is "." itself; the listing ".\*.*" rewrites it once more (now it differs from
        // the listing's record, which still has the old stamp) and "..".
        {"the argument \".\"",
         false,
         ".",
         [](DirectoryTest& t) {
             t.searches.Add(".", {t.dot});
             t.searches.Add(".\\*.*", {t.dot, t.dotdot});
         },
         "Verzeichnis . okay.\r\n",
         {".", ".."},
         {".", ".\\*.*"}},
    };
    for (const DirectoryCase& c : cases) {
        SCOPED_TRACE(c.what);
        disk = ScriptedDisk();
        searches = ScriptedSearches();
        SetUp();
        UnixMode = c.unixMode;
        c.arrange(*this);
        EXPECT_EQ(Run(c.target), c.output);
        EXPECT_EQ(Stamped(), c.stamped);
        if (!c.patterns.empty()) { EXPECT_EQ(searches.Patterns(), c.patterns); }
    }
}

TEST_F(DirectoryTest, HowFarEachListingRuns) {
    EXPECT_EQ(Run("SUB"), "Verzeichnis SUB okay.\r\n");
    EXPECT_EQ(searches.Continued("SUB\\*.*"), 1u);  // DOS mode: from "." to "..", then no further

    disk = ScriptedDisk();
    searches = ScriptedSearches();
    SetUp();
    UnixMode = true;
    EXPECT_EQ(Run("SUB"), "Verzeichnis SUB okay.\r\n");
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

TEST_F(DirectoryTest, GeometryFailureLineOnceThenTheSearchCode) {
    Fake().getDpb = [](uint8_t, uint8_t*) { return uint8_t{0xFF}; };
    Fake().getExtDpb = [](uint8_t, uint8_t*, uint16_t) { return false; };
    FindRecord remote = sub, remote2 = kid;
    remote.bytes[FindRecord::SearchDriveOffset] = 133;  // E: through a redirector
    remote2.bytes[FindRecord::SearchDriveOffset] = 133;
    searches.Add("E:\\*", {remote, remote2});
    EXPECT_EQ(Run("E:\\*"), "Fehler bei Bestimmung der Parameter f\x81r Laufwerk E: !\r\n"
                            "Fehler 50 bei Verzeichnis SUB!\r\n"
                            "Fehler 0 bei Verzeichnis KID!\r\n");
    EXPECT_TRUE(disk.log.empty());
}

TEST_F(DirectoryTest, ListingPatternsAreNeverCut) {
    // 80 characters of target: the listing patterns reach the search whole (84 and 89
    // characters); the search refuses patterns that long, nothing else is named, and the child's
    // ".." that was not reached gets its line.
    UnixMode = true;
    const std::string target(80, 'D');
    searches.Add(target, {sub});
    searches.Add(target + "\\*.*", {dot, dotdot, kid});
    EXPECT_EQ(Run(target), "Verzeichnis SUB okay.\r\nFehler 3 bei Verzeichnis SUB\\KID\\..!\r\n");
    EXPECT_EQ(searches.Patterns(),
              (std::vector<std::string>{target, target + "\\*.*", target + "\\KID\\*.*"}));
}

}  // namespace
