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

struct TargetTest : ::testing::Test {
    ScriptedDisk disk;
    ScriptedSearches searches;
    std::vector<std::string> opened;
    std::vector<PackedDateTime> setTimes;

    void SetUp() override {
        ResetFake();
        disk.Install();
        searches.Install();
        ScriptedDisk::ServeGeometry();
        WorkTime = NewStamp;
        UnixMode = false;
        GeometryState = GeometryValid;  // stale from an earlier argument
        ServeHandles(0);
    }

    void Restart() {
        disk = ScriptedDisk();
        searches = ScriptedSearches();
        opened.clear();
        setTimes.clear();
        SetUp();
    }

    // Handle method: opens succeed; set-time answers `error`.
    void ServeHandles(uint16_t error) {
        Fake().openFile = [this](const char* path, uint8_t, uint16_t& handle) {
            opened.push_back(path);
            handle = 5;
            return true;
        };
        Fake().setFileTime = [this, error](uint16_t, uint16_t time, uint16_t date) {
            setTimes.push_back(static_cast<PackedDateTime>(date) << 16 | time);
            LastError = error;
            return error == 0;
        };
    }
    void RefuseOpens() {
        Fake().openFile = [this](const char* path, uint8_t, uint16_t&) {
            opened.push_back(path);
            return false;
        };
    }
    void RefuseGeometry() {
        Fake().getDpb = [](uint8_t, uint8_t*) { return uint8_t{0xFF}; };
        Fake().getExtDpb = [](uint8_t, uint8_t*, uint16_t) { return false; };
    }

    std::string Run(const std::string& target) {
        strcpy(TargetName, target.c_str());
        EXPECT_EQ(RunCaptured([] { ProcessTargetArgument(TargetName); }), -1) << "never ends the run";
        return Fake().output;
    }
};

TEST_F(TargetTest, NoMatchPrintsOneNotFoundLine) {
    const std::string eighty(80, 'N');
    const struct {
        std::string target;
        uint16_t error;
        std::string line;
    } cases[] = {
        {"NOPE.TXT", 2, "Fehler 2: Konnte Datei NOPE.TXT nicht finden!?\r\n"},
        {"X:\\NO\\*.*", 3, "Fehler 3: Konnte Datei X:\\NO\\*.* nicht finden!?\r\n"},
        {"A:*.*", 152, "Fehler 152: Konnte Datei A:*.* nicht finden!?\r\n"},
        {"", 3, "Fehler 3: Konnte Datei  nicht finden!?\r\n"},
        // The whole 80 characters are shown, and the search got them whole.
        {eighty, 3, "Fehler 3: Konnte Datei " + eighty + " nicht finden!?\r\n"},
    };
    for (const auto& c : cases) {
        Restart();
        searches.Add(c.target, {}, c.error);
        const int failed = Fake().failedTargets;
        EXPECT_EQ(Run(c.target), c.line);
        EXPECT_EQ(Fake().failedTargets - failed, 1);  // the Linux build ends such a run with 1
        EXPECT_EQ(searches.Patterns(), std::vector<std::string>{c.target});
    }
}

TEST_F(TargetTest, EveryFileMatchStampedByHandleInSearchOrder) {
    Fake().findFirst = [this, first = Fake().findFirst](const char* p, uint8_t attr, FindRecord& r) {
        EXPECT_EQ(attr, 0x3F);
        EXPECT_EQ(&r, &MatchRecord);
        first(p, attr, r);
    };
    searches.Add("sub\\*.txt", {MakeRecord("B.TXT", 0x20, 0, 1, 4, 5),
                                MakeRecord("A.TXT", 0x27, 0, 1, 5, 5),  // hidden, system, ...
                                MakeRecord("C.TXT", 0x01, 0, 1, 6, 5)});
    const int failed = Fake().failedTargets;
    EXPECT_EQ(Run("sub\\*.txt"), "Datei B.TXT okay.\r\nDatei A.TXT okay.\r\nDatei C.TXT okay.\r\n");
    EXPECT_EQ(Fake().failedTargets, failed);
    EXPECT_EQ(opened, (std::vector<std::string>{"sub\\B.TXT", "sub\\A.TXT", "sub\\C.TXT"}));
    EXPECT_EQ(setTimes, (std::vector<PackedDateTime>{NewStamp, NewStamp, NewStamp}));
    EXPECT_TRUE(disk.log.empty());
}

TEST_F(TargetTest, HandleFailureFallsBackToTheEntryRewrite) {
    // A file the handle method cannot stamp, and a volume label, which counts as a file.
    RefuseOpens();
    searches.Add("*",
                 {disk.Place(0, 2, "RO.TXT", 0x21, OldStamp, 9), disk.Place(0, 0, "LABEL", 0x08, OldStamp)});
    EXPECT_EQ(Run("*"), "Datei RO.TXT okay.\r\nDatei LABEL okay.\r\n");
    EXPECT_EQ(disk.StampAt(0, 2), NewStamp);
    EXPECT_EQ(disk.StampAt(0, 0), NewStamp);
}

TEST_F(TargetTest, FallbackFailuresPrintTheRewriteCode) {
    RefuseOpens();
    FindRecord changed = disk.Place(0, 1, "GREW.DAT", 0x20, OldStamp, 100);
    StoreDword(changed.bytes + FindRecord::SizeOffset, 99);  // size differs from the disk
    searches.Add("*.DAT", {changed, disk.Place(0, 20, "BAD.DAT", 0x20, OldStamp, 1)});
    // Sector 11 (root entries 16-31) cannot be read.
    Fake().absRead = [this, read = Fake().absRead](uint8_t d, uint16_t n, uint16_t s, void* b, uint16_t& ax) {
        if (s == 11) {
            ax = 0x0002;
            return false;
        }
        return read(d, n, s, b, ax);
    };
    const int failed = Fake().failedTargets;
    EXPECT_EQ(Run("*.DAT"), "Fehler 0 bei Datei GREW.DAT!\r\nFehler 21 bei Datei BAD.DAT!\r\n");
    EXPECT_EQ(Fake().failedTargets - failed, 2);
    EXPECT_EQ(disk.StampAt(0, 1), OldStamp);
}

TEST_F(TargetTest, GeometryFailureReportedOnceThenTheHandleCode) {
    ServeHandles(5);  // set-time refused with 5
    RefuseGeometry();
    searches.Add("*.TXT", {MakeRecord("A.TXT", 0x20, 0, 1, 4, 0), MakeRecord("B.TXT", 0x20, 0, 1, 5, 0)});
    const std::string line = "Fehler bei Bestimmung der Parameter f\x81r Laufwerk C: !\r\n";
    EXPECT_EQ(Run("*.TXT"), line + "Fehler 50 bei Datei A.TXT!\r\nFehler 5 bei Datei B.TXT!\r\n");

    // The next argument on the same drive asks again and reports again.
    Fake().output.clear();
    EXPECT_EQ(Run("*.TXT"), line + "Fehler 50 bei Datei A.TXT!\r\nFehler 5 bei Datei B.TXT!\r\n");
}

TEST_F(TargetTest, GeometryIsQueriedAfreshForEachArgument) {
    std::vector<int> asked;
    Fake().getDpb = [&asked, serve = Fake().getDpb](uint8_t d, uint8_t* block) {
        asked.push_back(d);
        return serve(d, block);
    };
    RefuseOpens();
    searches.Add("A:F", {MakeRecord("F", 0x20, OldStamp, 0, 0, 0, 1)});
    disk.PutEntry(TestRootStart, 0, Name11("F"), 0x20, OldStamp, 0);
    searches.Add("B:F", {MakeRecord("F", 0x20, NewStamp, 0, 0, 0, 2)});
    Run("A:F");
    Run("B:F");
    EXPECT_EQ(asked, (std::vector<int>{1, 2}));
}

TEST_F(TargetTest, FilesAndDirectoriesInSearchOrderEachByItsBranch) {
    searches.Add("*", {MakeRecord("A.TXT", 0x20, 0, 1, 2, 0), disk.Place(0, 3, "SUB", 0x10, OldStamp),
                       MakeRecord("Z.TXT", 0x20, 0, 1, 4, 0)});
    // A wildcard target's directory is listed from its found name.
    searches.Add("SUB\\*.*", {disk.Place(5, 0, ".", 0x10, OldStamp), disk.Place(5, 1, "..", 0x10, OldStamp)});
    EXPECT_EQ(Run("*"), "Datei A.TXT okay.\r\nVerzeichnis SUB okay.\r\nDatei Z.TXT okay.\r\n");
    EXPECT_EQ(opened, (std::vector<std::string>{"A.TXT", "Z.TXT"}));  // never the directory
    EXPECT_EQ(disk.StampAt(0, 3), NewStamp);
}

// A found name that would not name this very entry in a path is never opened: the entry is
// rewritten by sector, exactly that one, verified. DOS never writes such names; a damaged or
// hostile disk can, and "SUB\V.TXT" would stamp another directory's file.
TEST_F(TargetTest, AFoundNameThatIsNotPlainGoesStraightToTheSectorMethod) {
    const std::vector<std::string> names = {"SUB\\V.TXT", "D:VICTIM.TXT", "A/B.TXT", "\x01CTRL.TXT",
                                            "X*.TXT",     "Q?.TXT",       "A.B.C",   ".HIDDEN"};
    std::vector<FindRecord> records;
    for (uint16_t k = 0; k < names.size(); ++k) {
        // The names as the directory holds them, split at the first dot as the keys are.
        const std::string& n = names[k];
        const size_t dot = n.find('.');
        const std::string base = dot == std::string::npos || dot == 0 ? n : n.substr(0, dot);
        const std::string ext = dot == std::string::npos || dot == 0 ? "" : n.substr(dot + 1);
        disk.PutEntry(TestRootStart, k, (base + "        ").substr(0, 8) + (ext + "   ").substr(0, 3), 0x20,
                      OldStamp, 3);
        records.push_back(MakeRecord(n, 0x20, OldStamp, 3, k, 0));
    }
    records.push_back(disk.Place(0, 9, "PLAIN.TXT", 0x20, OldStamp, 3));
    searches.Add("*.*", records);
    std::string lines;
    for (const std::string& n : names) lines += "Datei " + n + " okay.\r\n";
    EXPECT_EQ(Run("*.*"), lines + "Datei PLAIN.TXT okay.\r\n");
    EXPECT_EQ(opened, std::vector<std::string>{"PLAIN.TXT"});
    for (uint16_t k = 0; k < names.size(); ++k) EXPECT_EQ(disk.StampAt(0, k), NewStamp) << names[k];
    EXPECT_EQ(disk.StampAt(0, 9), OldStamp);  // stamped by handle, which the fake does not write
}

// MS-DOS 4.00 and Enhanced DR-DOS report the slots of long names as matches of an all-attributes
// search. They are pieces of another entry's name: no line, no open, no sector written.
TEST_F(TargetTest, LongNameSlotsAreNeitherStampedNorReported) {
    disk.PutEntry(TestRootStart, 0, std::string("Bx\0\0\0\0\0\xff\xff\xff\xff", 11), 0x0F, 0xFFFFFFFFu,
                  0xFFFFFFFFu);
    searches.Add("*.*", {MakeRecord("Bx", 0x0F, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0),
                         disk.Place(0, 1, "LONGNA~1.TXT", 0x20, OldStamp, 3)});
    EXPECT_EQ(Run("*.*"), "Datei LONGNA~1.TXT okay.\r\n");
    EXPECT_EQ(opened, std::vector<std::string>{"LONGNA~1.TXT"});
    EXPECT_EQ(disk.StampAt(0, 0), 0xFFFFFFFFu);
    Restart();
    searches.Add("ONLY.*", {MakeRecord("Bx", 0x0F, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0)});
    EXPECT_EQ(Run("ONLY.*"), "Fehler 18: Konnte Datei ONLY.* nicht finden!?\r\n");
}

}  // namespace
