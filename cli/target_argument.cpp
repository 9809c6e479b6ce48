// A target argument: every entry that matches it gets the working time, one result line each.
#include "cli/cli.h"
#include "cli/match_records.h"
#include "output/messages.h"
#include "platform/dos_errors.h"
#include "platform/dos_services.h"
#include "platform/dos_text.h"
#include "timeval/packed_date_time.h"
#include "writers/dir_entry_rewrite.h"
#include "writers/drive_geometry.h"
#include "writers/file_handle_method.h"

FindRecord MatchRecord;
bool RecursiveTargets = false;
const FindRecord* MatchPrefix = nullptr;
uint16_t MatchPrefixDepth = 0;

bool IsDotName(const FindRecord& record) {
    const char* name = record.nameChars();
    const uint8_t length = record.nameLength();
    return (length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.');
}

namespace {

// The walk of a recursive run and the directories the host keeps, reached only through the
// switches: a program that never sets them (KRONSET.COM) links neither.
void (*TreeWalk)(const char*) = nullptr;
MessageArgument (*PrefixedMatchName)(const FindRecord& record) = nullptr;
bool (*HostDirectories)() = nullptr;

void FileSuccessLine() {
    const MessageArgument name = MatchNameArgument(MatchRecord);
    ShowMessage(Message::FileOkay, &name);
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
    MatchErrorLine(Message::FileError, MatchRecord, LastError);
}

// A matched directory is listed from the target as typed, or, where the target's last component
// holds a wildcard (or in a recursive run), from the pattern's directory part followed by the
// found name. A found name that would not name this very directory in a path (a lower-case twin,
// a name DOS never writes) leaves it without a listing. A "." or ".." found so is an entry of the
// directory searched: the pattern named what that directory holds, not the directory or its
// parent.
void ProcessDirectoryAt(const char* pattern) {
    if (HostDirectories != nullptr && HostDirectories()) return;
    const uint16_t directoryPart = DirectoryPartLength(pattern);
    // "." (a bare drive) and ".." are found by their directory's name in its parent: only the
    // pattern names the directory here.
    const char* last = pattern + directoryPart;
    const bool typedDot = last[0] == '.' && (last[1] == 0 || (last[1] == '.' && last[2] == 0));
    if ((!RecursiveTargets || typedDot) && !HasWildcardChars(last, WholeText)) {
        ProcessDirectoryMatch(pattern);
        return;
    }
    if (IsDotName(MatchRecord)) {
        ProcessDirectoryEntry();
        return;
    }
    const char* name = MatchRecord.nameChars();
    const uint8_t nameLength = MatchRecord.nameLength();
    const bool reachable = IsPlainFoundName(name, nameLength) && IsKeptByOpen(name, nameLength);
    if (directoryPart > SearchPatternMax || !reachable) {
        ProcessDirectoryMatch(nullptr);
        return;
    }
    char base[SearchPatternMax + FindRecord::NameMax + 2];
    uint16_t length = 0;
    for (; length < directoryPart; ++length) base[length] = pattern[length];
    for (uint8_t k = 0; k < nameLength && k < FindRecord::NameMax; ++k) base[length++] = name[k];
    base[length] = 0;
    ProcessDirectoryMatch(base);
}

// A bare drive ("C:") names that drive's current directory: searched as "C:.", which every
// kernel resolves to the directory itself (a search for "C:" alone finds nothing on most).
bool IsBareDrive(const char* target) {
    const char letter = static_cast<char>(DosUpper(target[0]));
    return letter >= 'A' && letter <= 'Z' && target[1] == ':' && target[2] == 0;
}

}  // namespace

void SetTargetSwitches(bool recursive, bool allStamps) {
    RecursiveTargets = recursive;
    TreeWalk = recursive ? ProcessTargetTree : nullptr;
    PrefixedMatchName = recursive ? PathMatchName : nullptr;
    HostDirectories = StampDirectoryByHost;
    WriteAllStamps = allStamps;
}

MessageArgument MatchNameArgument(const FindRecord& record) {
    if (MatchPrefixDepth != 0) return PrefixedMatchName(record);
    static char name[FoundNameMax];
    return TextArgument(name, DosFoundName(record, name));
}

void MatchErrorLine(Message message, const FindRecord& record, uint16_t code) {
    DosNoteFailedTarget();
    const MessageArgument arguments[2] = {NumberArgument(code), MatchNameArgument(record)};
    ShowMessage(message, arguments);
}

void NotFoundLine(const char* targetName) {
    DosNoteFailedTarget();
    const MessageArgument arguments[2] = {NumberArgument(LastError), TextArgument(targetName)};
    ShowMessage(Message::NotFound, arguments);
}

bool ProcessMatches(const char* pattern, bool skipDots) {
    bool found = false;
    DosFindFirst(pattern, AttrAllEntries, MatchRecord);
    while (LastError == 0) {
        // A kernel that knows no long names reports their slots as matches: they are parts of
        // another entry's name, never stamped and never reported.
        const bool longNameSlot = MatchRecord.attr() == AttrLongName;
        // A device's name (NUL, CON) is found by some kernels as a device: no entry to stamp.
        const bool device = (MatchRecord.attr() & AttrDevice) != 0;
        if (!longNameSlot && !device && !(skipDots && IsDotName(MatchRecord))) {
            // Ctrl-C is heard here on every kernel, between two entries' lines.
            DosCheckBreak();
            found = true;
            if (MatchRecord.attr() & AttrDirectory) {
                ProcessDirectoryAt(pattern);
            } else {
                ProcessFileMatch(pattern);
            }
        }
        DosFindNext(MatchRecord);
    }
    // A search that broke off (a read that failed, a directory past its last reachable slot) is
    // no end of the matches: its target's error line, for the matches it did not reach.
    if (found && LastError > NoMoreFiles) NotFoundLine(pattern);
    return found;
}

void ProcessTargetArgument(const char* targetName) {
    // The geometry of one argument's drive is never used for another argument.
    GeometryState = GeometryUnknown;
    char bareDrive[] = "?:.";
    const char* pattern = targetName;
    if (IsBareDrive(targetName)) {
        bareDrive[0] = targetName[0];
        pattern = bareDrive;
    }
    if (TreeWalk != nullptr) {
        TreeWalk(pattern);
        return;
    }
    if (!ProcessMatches(pattern, false)) NotFoundLine(targetName);
}
