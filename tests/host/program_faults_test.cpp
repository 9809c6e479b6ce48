// The program itself in-process under the fault plan, for the failures no real disk shows on
// demand: the command tail in, the output bytes and the exit code out.
#include "host_drives_fixture.h"

namespace {

// The program itself, in-process: the command tail in, the output bytes and the exit code out.
std::string Output;
jmp_buf ExitJump;
int ExitCode = -1;

void CaptureOutput(const char* bytes, uint16_t length) { Output.append(bytes, length); }

[[noreturn]] void ReturnToTest(uint8_t code) {
    ExitCode = code;
    longjmp(ExitJump, 1);
}

int RunKronset(const char* tail) {
    Output.clear();
    ExitCode = -1;
    UnixMode = false;
    struct tm clock = {};
    clock.tm_year = 120;
    clock.tm_mon = 5;
    clock.tm_mday = 15;
    HostSetClock(clock);
    HostSetCommandTail(tail, static_cast<uint16_t>(strlen(tail)));
    HostOutputHook = CaptureOutput;
    HostExitHook = ReturnToTest;
    if (setjmp(ExitJump) == 0) KronsetMain();
    HostOutputHook = nullptr;
    HostExitHook = nullptr;
    return ExitCode;
}

// The working time of every run below: /g1.1.2000 /v12.00.00, time word low, date word high.
constexpr uint32_t WorkStamp = (uint32_t(0x2821) << 16) | 0x6000;

// One byte of one entry that changes under the program's feet, before the Nth sector read.
uint64_t ChangeOffset = 0;
uint32_t ChangeBeforeRead = 0;
std::string ChangeImage;

void ChangeEntry(uint32_t read) {
    if (read != ChangeBeforeRead) return;
    const int fd = open(ChangeImage.c_str(), O_RDWR);
    uint8_t byte;
    ASSERT_EQ(pread(fd, &byte, 1, static_cast<off_t>(ChangeOffset)), 1);
    byte ^= 1;
    ASSERT_EQ(pwrite(fd, &byte, 1, static_cast<off_t>(ChangeOffset)), 1);
    close(fd);
}

struct ProgramFault {
    const char* what;
    bool fat32;
    void (*plan)(FaultPlan&);
    const char* tail;
    const char* output;
    std::vector<const char*> stamped;  // entries that end with WorkStamp
    uint32_t reads, writes;            // sector transfers made, the failed ones included
    const char* changed = nullptr;     // an entry whose byte at changedField flips ...
    uint8_t changedField = 0;
    uint32_t changedBeforeRead = 0;   // ... before this sector read
    uint32_t changedBeforeWrite = 0;  // ... or before this sector write
};

void ChangeEntryAtWrite(uint32_t write) { ChangeEntry(write); }

class ProgramFaults : public HostDrives {
protected:
    // A fresh copy of the FAT16 or FAT32 image as drive C:, and where its entries lie.
    void Fresh(bool fat32) {
        ResetFaultPlan();
        ASSERT_TRUE(MapFreshCopy(TempDir + (fat32 ? "/base32.img" : "/base.img"), image));
        for (const char* name : {"SUB", "SUB\\.", "SUB\\..", "SUB\\FILE.TXT", "SUB\\K1\\..", "SUB\\K2\\.."}) {
            offsets[name] = EntryOffset(name);
        }
        ResetFaultPlan();
    }

    // Byte offset of the entry a search finds, within the first cluster of its directory.
    uint64_t EntryOffset(const char* pattern) {
        FindRecord record;
        // "SUB\." names SUB by its own entry: "." and ".." themselves are found in a listing.
        std::string text = pattern;
        const size_t cut = text.rfind('\\');
        const std::string last = cut == std::string::npos ? text : text.substr(cut + 1);
        if (last == "." || last == "..") {
            DosFindFirst((text.substr(0, cut) + "\\*.*").c_str(), AttrAllEntries, record);
            while (LastError == 0 && std::string(record.nameChars(), record.nameLength()) != last)
                DosFindNext(record);
        } else {
            DosFindFirst(pattern, AttrAllEntries, record);
        }
        EXPECT_EQ(LastError, 0) << pattern;
        const FatVolume& volume = FatDrive(2)->volume;
        const FatLayout& l = volume.layout;
        const uint32_t cluster = l.type == FatType::Fat32 ? record.dirCluster32() : record.dirCluster();
        const uint64_t dir = cluster == 0 ? l.SectorOffset(l.rootStart) : l.ClusterOffset(cluster);
        return volume.offset + dir + uint64_t(record.entryIndex()) * 32;
    }

    std::map<std::string, uint64_t> offsets;
};

TEST_F(ProgramFaults, EveryFailurePath) {
    const std::vector<ProgramFault> cases = {
        {"both parameter blocks refused: the geometry line and 50",
         false,
         [](FaultPlan& p) { p.refuseDpb = p.refuseExtDpb = true; },
         "SUB",
         "Fehler bei Bestimmung der Parameter f\x81r Laufwerk C: !\r\n"
         "Fehler 50 bei Verzeichnis SUB!\r\n",
         {},
         0,
         0},
        {"read failing with code 2 (not ready): 21, no write",
         false,
         [](FaultPlan& p) {
             p.failSectorRead = 1;
             p.sectorReadCode = 2;
         },
         "SUB",
         "Fehler 21 bei Verzeichnis SUB!\r\n",
         {},
         1,
         0},
        {"0207h, then the packet read failing with 8 (sector not found): 27",
         false,
         [](FaultPlan& p) {
             p.refuseClassicForm = true;
             p.failSectorRead = 1;
             p.sectorReadCode = 8;
         },
         "SUB",
         "Fehler 27 bei Verzeichnis SUB!\r\n",
         {},
         1,
         0},
        {"0207h: every transfer in the packet form",
         false,
         [](FaultPlan& p) { p.refuseClassicForm = true; },
         "SUB",
         "Verzeichnis SUB okay.\r\n",
         {"SUB", "SUB\\.", "SUB\\.."},
         3,
         3},
        {"write failing after the verification (10, write fault): 29",
         false,
         [](FaultPlan& p) {
             p.failSectorWrite = 1;
             p.sectorWriteCode = 10;
         },
         "SUB",
         "Fehler 29 bei Verzeichnis SUB!\r\n",
         {},
         1,
         1},
        {"the stamp changed since the search: 0, no write",
         false,
         nullptr,
         "SUB",
         "Fehler 0 bei Verzeichnis SUB!\r\n",
         {},
         1,
         0,
         "SUB",
         DirEntry::TimeOffset,
         1},
        {"the size changed since the search: 0, no write",
         false,
         [](FaultPlan& p) { p.failOpen = true; },
         "SUB\\FILE.TXT",
         "Fehler 0 bei Datei FILE.TXT!\r\n",
         {},
         1,
         0,
         "SUB\\FILE.TXT",
         DirEntry::SizeOffset,
         1},
        {"the \".\" entry changed: silently left, \"..\" still stamped",
         false,
         nullptr,
         "SUB",
         "Verzeichnis SUB okay.\r\n",
         {"SUB", "SUB\\.."},
         3,
         2,
         "SUB\\.",
         DirEntry::TimeOffset + 1,
         2},
        {"the \".\" read failing: silently left, \"..\" still stamped",
         false,
         [](FaultPlan& p) { p.failSectorRead = 2; },
         "SUB",
         "Verzeichnis SUB okay.\r\n",
         {"SUB", "SUB\\.."},
         3,
         2},
        {"UNIX mode, the first child's \"..\" read failing: the second child's still stamped",
         false,
         [](FaultPlan& p) { p.failSectorRead = 3; },
         "/u SUB",
         "Verzeichnis SUB okay.\r\n",
         {"SUB", "SUB\\.", "SUB\\K2\\.."},
         4,
         3},
        {"open failing: the sector method stamps the file",
         false,
         [](FaultPlan& p) { p.failOpen = true; },
         "SUB\\FILE.TXT",
         "Datei FILE.TXT okay.\r\n",
         {"SUB\\FILE.TXT"},
         1,
         1},
        {"set-time failing: the sector method stamps the file",
         false,
         [](FaultPlan& p) { p.failSetTime = 5; },
         "SUB\\FILE.TXT",
         "Datei FILE.TXT okay.\r\n",
         {"SUB\\FILE.TXT"},
         1,
         1},
        {"close failing: the sector method stamps the file",
         false,
         [](FaultPlan& p) { p.failClose = true; },
         "SUB\\FILE.TXT",
         "Datei FILE.TXT okay.\r\n",
         {"SUB\\FILE.TXT"},
         1,
         1},
        {"open failing on a write-protected disk: 19",
         false,
         [](FaultPlan& p) {
             p.failOpen = true;
             p.failSectorWrite = 1;
             p.sectorWriteCode = 0;
         },
         "SUB\\FILE.TXT",
         "Fehler 19 bei Datei FILE.TXT!\r\n",
         {},
         1,
         1},
        // Another program that takes no lock (mtools) changes FILE.TXT, in the sector of "." and
        // "..", between the read and the write of ".": its change stays.
        {"a change beside the entry between its read and its write stays",
         false,
         nullptr,
         "SUB",
         "Verzeichnis SUB okay.\r\n",
         {"SUB", "SUB\\.", "SUB\\.."},
         3,
         3,
         "SUB\\FILE.TXT",
         0x1C,
         0,
         2},
        {"FAT32: every transfer through AX=7305h",
         true,
         nullptr,
         "SUB",
         "Verzeichnis SUB okay.\r\n",
         {"SUB", "SUB\\.", "SUB\\.."},
         3,
         3},
        {"FAT32: AX=7305h failing with code 5: 24",
         true,
         [](FaultPlan& p) {
             p.failSectorRead = 1;
             p.sectorReadCode = 5;
         },
         "SUB",
         "Fehler 24 bei Verzeichnis SUB!\r\n",
         {},
         1,
         0},
        {"FAT32: the write refused (0, write-protected): 19",
         true,
         [](FaultPlan& p) {
             p.failSectorWrite = 1;
             p.sectorWriteCode = 0;
         },
         "SUB",
         "Fehler 19 bei Verzeichnis SUB!\r\n",
         {},
         1,
         1},
        {"FAT32: the classic block refused, the extended one too: 50",
         true,
         [](FaultPlan& p) { p.refuseExtDpb = true; },
         "SUB",
         "Fehler bei Bestimmung der Parameter f\x81r Laufwerk C: !\r\n"
         "Fehler 50 bei Verzeichnis SUB!\r\n",
         {},
         0,
         0},
    };
    for (const ProgramFault& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh(c.fat32);
        std::vector<char> expected = FileBytes(image);
        if (c.plan != nullptr) c.plan(TheFaultPlan);
        if (c.changed != nullptr) {
            ChangeImage = image;
            ChangeOffset = offsets[c.changed] + c.changedField;
            ChangeBeforeRead = c.changedBeforeRead + c.changedBeforeWrite;
            if (c.changedBeforeWrite != 0) TheFaultPlan.beforeSectorWrite = ChangeEntryAtWrite;
            else TheFaultPlan.beforeSectorRead = ChangeEntry;
            expected[ChangeOffset] ^= 1;
        }
        for (const char* name : c.stamped) {
            StoreDword(reinterpret_cast<uint8_t*>(expected.data() + offsets[name] + DirEntry::TimeOffset),
                       WorkStamp);
        }
        const std::string tail = std::string("/g1.1.2000 /v12.00.00 ") + c.tail;
        // A run whose lines report a failure ends with 1 on Linux.
        const std::string lines = std::string("\n") + c.output;
        EXPECT_EQ(RunKronset(tail.c_str()), lines.find("\nFehler ") != std::string::npos ? 1 : 0);
        EXPECT_EQ(Output, c.output);
        EXPECT_EQ(FileBytes(image), expected);
        EXPECT_EQ(TheFaultPlan.sectorReads, c.reads);
        EXPECT_EQ(TheFaultPlan.sectorWrites, c.writes);
        // The lock is released on every path.
        EXPECT_EQ(FatDrive(2)->lockDepth, 0);
        EXPECT_TRUE(ImageLockFree());
    }
}

// The FAT entry of a directory's first cluster, changed after the search found the entry and
// before the rewrite's first read: a chain that no longer leads to the entry is error 23, and
// nothing is written.
uint64_t FatEntryOffset = 0;
uint16_t FatEntryValue = 0;

void ChangeFatEntry(uint32_t read) {
    if (read != 1) return;
    const int fd = open(ChangeImage.c_str(), O_RDWR);
    ASSERT_EQ(pwrite(fd, &FatEntryValue, 2, static_cast<off_t>(FatEntryOffset)), 2);
    close(fd);
}

TEST_F(ProgramFaults, AChainBrokenSinceTheSearchIsError23AndNothingIsWritten) {
    Fresh(false);
    const FatLayout& l = FatDrive(2)->volume.layout;
    FindRecord big;
    DosFindFirst("BIG", AttrAllEntries, big);
    ASSERT_EQ(LastError, 0);
    FindRecord last;
    DosFindFirst("BIG\\LAST", AttrAllEntries, last);
    ASSERT_EQ(LastError, 0);
    ASSERT_EQ(last.entryIndex(), 22);
    const uint32_t first = last.dirCluster();
    const struct {
        const char* what;
        uint16_t value;
    } cases[] = {
        {"a circle", static_cast<uint16_t>(first)},
        {"a free cluster", 0},
        {"a cluster outside the volume", static_cast<uint16_t>(l.MaxCluster() + 1)},
        {"the end of the chain", 0xFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh(false);
        ChangeImage = image;
        FatEntryOffset = uint64_t(l.reservedSectors) * 512 + 2u * first;
        FatEntryValue = c.value;
        TheFaultPlan.beforeSectorRead = ChangeFatEntry;
        std::vector<char> expected = FileBytes(image);
        memcpy(expected.data() + FatEntryOffset, &FatEntryValue, 2);
        EXPECT_EQ(RunKronset("/g1.1.2000 /v12.00.00 BIG\\LAST"), 1);  // an error line: exit status 1 on Linux
        EXPECT_EQ(Output, "Fehler 23 bei Verzeichnis LAST!\r\n");
        EXPECT_EQ(FileBytes(image), expected);
        EXPECT_EQ(TheFaultPlan.sectorWrites, 0u);
        EXPECT_TRUE(ImageLockFree());
    }
    // Untouched, the chain leads to the entry.
    Fresh(false);
    EXPECT_EQ(RunKronset("/g1.1.2000 /v12.00.00 BIG\\LAST"), 0);
    EXPECT_EQ(Output, "Verzeichnis LAST okay.\r\n");
}

}  // namespace
