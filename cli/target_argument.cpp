// A target argument: every entry that matches it gets the working time, one result line each.
#include "cli/cli.h"
#include "cli/match_records.h"
#include "output/text_output.h"
#include "platform/dos_services.h"
#include "timeval/packed_date_time.h"
#include "writers/dir_entry_rewrite.h"
#include "writers/drive_geometry.h"
#include "writers/file_handle_method.h"

FindRecord MatchRecord;
bool RecursiveTargets = false;
const char* MatchPrefix = "";
uint16_t MatchPrefixLength = 0;

namespace {

void FileSuccessLine() {
    PutText("Datei ");
    PutMatchName(MatchRecord);
    PutText(" okay.");
    EndLine();
}

void FileErrorLine() {
    DosNoteFailedTarget();
    PutText("Fehler ");
    PutDecimal(LastError);
    PutText(" bei Datei ");
    PutMatchName(MatchRecord);
    PutText("!");
    EndLine();
}

// The handle method first; the entry rewrite only when it fails, reported by the same line.
void ProcessFileMatch(const char* pattern) {
    if (SetFileTimeByHandle(pattern, MatchRecord.nameChars(), MatchRecord.nameLength(), WorkTime)) {
        FileSuccessLine();
        return;
    }
    if (EnsureGeometry(MatchRecord) && RewriteDirEntry(MatchRecord, WorkTime)) {
        FileSuccessLine();
        return;
    }
    FileErrorLine();
}

bool IsDotName(const FindRecord& record) {
    const char* name = record.nameChars();
    const uint8_t length = record.nameLength();
    return (length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.');
}

// A recursive run lists a matched directory from its own path: the pattern's directory part
// followed by the found name.
void ProcessDirectoryAt(const char* pattern) {
    if (!RecursiveTargets) {
        ProcessDirectoryMatch(pattern);
        return;
    }
    char base[SearchPatternMax + FindRecord::NameMax + 2];
    uint16_t length = 0;
    uint16_t directoryPart = DirectoryPartLength(pattern);
    if (directoryPart > SearchPatternMax) directoryPart = SearchPatternMax;
    for (; length < directoryPart; ++length) base[length] = pattern[length];
    for (uint8_t k = 0; k < MatchRecord.nameLength() && k < FindRecord::NameMax; ++k)
        base[length++] = MatchRecord.nameChars()[k];
    base[length] = 0;
    ProcessDirectoryMatch(base);
}

}  // namespace

namespace {
// The walk of a recursive run, reached only through the switch: a program that never sets it
// (KRONSET.COM) links no walk.
void (*TreeWalk)(const char*) = nullptr;
}  // namespace

void SetTargetSwitches(bool recursive, bool allStamps) {
    RecursiveTargets = recursive;
    TreeWalk = recursive ? ProcessTargetTree : nullptr;
    WriteAllStamps = allStamps;
}

void PutMatchName(const FindRecord& record) {
    PutChars(MatchPrefix, MatchPrefixLength);
    PutChars(record.nameChars(), record.nameLength());
}

void NotFoundLine(const char* targetName) {
    DosNoteFailedTarget();
    PutText("Fehler ");
    PutDecimal(LastError);
    PutText(": Konnte Datei ");
    PutText(targetName);
    PutText(" nicht finden!?");
    EndLine();
}

bool ProcessMatches(const char* pattern, bool skipDots) {
    bool found = false;
    DosFindFirst(pattern, AttrAllEntries, MatchRecord);
    while (LastError == 0) {
        // A kernel that knows no long names reports their slots as matches: they are parts of
        // another entry's name, never stamped and never reported.
        const bool longNameSlot = MatchRecord.attr() == AttrLongName;
        if (!longNameSlot && !(skipDots && IsDotName(MatchRecord))) {
            found = true;
            if (MatchRecord.attr() & AttrDirectory) {
                ProcessDirectoryAt(pattern);
            } else {
                ProcessFileMatch(pattern);
            }
        }
        DosFindNext(MatchRecord);
    }
    return found;
}

void ProcessTargetArgument(const char* targetName) {
    // The geometry of one argument's drive is never used for another argument.
    GeometryState = GeometryUnknown;
    if (TreeWalk != nullptr) {
        TreeWalk(targetName);
        return;
    }
    if (!ProcessMatches(targetName, false)) NotFoundLine(targetName);
}
