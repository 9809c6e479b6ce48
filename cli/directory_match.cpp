// A directory match: its own entry is rewritten and reported, then, silently, the entries inside
// that refer to it: "." and ".." in DOS mode, "." and every child's ".." in UNIX mode.
#include "cli/cli.h"
#include "cli/match_records.h"
#include "platform/dos_errors.h"
#include "platform/dos_services.h"
#include "timeval/packed_date_time.h"
#include "writers/dir_entry_rewrite.h"
#include "writers/drive_geometry.h"
#include "writers/file_handle_method.h"

FindRecord ListRecord;
FindRecord ChildListRecord;

namespace {

// The listing base (the target, or a directory part and a found name), "\", a child's name and
// "\*.*". Never cut: the search refuses a pattern that is too long, where a cut one could name
// another directory.
constexpr uint16_t PathNotFound = 3;

constexpr uint16_t ListingPatternSize =
    SearchPatternMax + FindRecord::NameMax + 1 + FindRecord::NameMax + 4 + 1;

struct ListingPattern {
    char text[ListingPatternSize];
    uint16_t length = 0;

    void Append(const char* chars, uint16_t count) {
        for (uint16_t k = 0; k < count && length + 1 < ListingPatternSize; ++k) text[length++] = chars[k];
        text[length] = 0;
    }
    void Append(const char* chars) {
        uint16_t count = 0;
        while (chars[count] != 0) ++count;
        Append(chars, count);
    }
};

bool NameIs(const FindRecord& record, const char* name, uint8_t length) {
    if (record.nameLength() != length) return false;
    for (uint8_t k = 0; k < length; ++k)
        if (record.nameChars()[k] != name[k]) return false;
    return true;
}

bool IsDot(const FindRecord& record) { return NameIs(record, ".", 1); }
bool IsDotDot(const FindRecord& record) { return NameIs(record, "..", 2); }

void DirectoryLine(bool success) {
    if (!success) {
        MatchErrorLine(Message::DirectoryError, MatchRecord, LastError);
        return;
    }
    const MessageArgument name = MatchNameArgument(MatchRecord);
    ShowMessage(Message::DirectoryOkay, &name);
}

// A child's ".." that its listing could not reach: "Fehler N bei Verzeichnis DIR\CHILD\..!".
void ChildLeftLine() {
    static char name[MatchPrefixMax + 2 * FoundNameMax + 4];
    const MessageArgument match = MatchNameArgument(MatchRecord);
    uint16_t n = match.length;
    __builtin_memcpy(name, match.text, n);
    name[n++] = '\\';
    n = static_cast<uint16_t>(n + DosFoundName(ListRecord, name + n));
    __builtin_memcpy(name + n, "\\..", 3);
    DosNoteFailedTarget();
    const MessageArgument arguments[2] = {NumberArgument(LastError),
                                          TextArgument(name, static_cast<uint16_t>(n + 3))};
    ShowMessage(Message::DirectoryError, arguments);
}

// UNIX mode: the child's ".." refers to the matched directory. A child whose listing cannot be
// made (a name that would not name it in a path, a pattern too long, a refusal) gets an error
// line; one without ".." is left alone.
void RewriteChildDotDot(const char* listingBase) {
    if (!IsPlainFoundName(ListRecord.nameChars(), ListRecord.nameLength()) ||
        !IsKeptByOpen(ListRecord.nameChars(), ListRecord.nameLength())) {
        LastError = PathNotFound;
        ChildLeftLine();
        return;
    }
    ListingPattern pattern;
    pattern.Append(listingBase);
    pattern.Append("\\");
    pattern.Append(ListRecord.nameChars(), ListRecord.nameLength());
    pattern.Append("\\*.*");
    DosFindFirst(pattern.text, AttrAllEntries, ChildListRecord);
    if (LastError != 0) {
        ChildLeftLine();
        return;
    }
    while (LastError == 0) {
        if ((ChildListRecord.attr() & AttrDirectory) && IsDotDot(ChildListRecord)) {
            RewriteDirEntry(ChildListRecord, WorkTime);
            return;
        }
        DosFindNext(ChildListRecord);
    }
}

// Starts the listing of the matched directory in ListRecord. Without a base (a found name that
// would not name the directory in a path) it cannot be made: LastError 3.
bool StartListing(const char* listingBase) {
    if (listingBase == nullptr) {
        LastError = PathNotFound;
        return false;
    }
    ListingPattern pattern;
    pattern.Append(listingBase);
    pattern.Append("\\*.*");
    DosFindFirst(pattern.text, AttrAllEntries, ListRecord);
    return LastError == 0;
}

// Rewrites the entries inside the directory that refer to it, from its listing, which has begun
// in ListRecord. Their outcomes are not reported. A listing that does not begin with the "."
// entry in the directory's first slot is no directory's (a damaged volume): nothing in it is
// written.
void RewriteEntriesInside(const char* listingBase) {
    if (!IsDot(ListRecord) || ListRecord.entryIndex() != 0) return;
    while (LastError == 0) {
        if (ListRecord.attr() & AttrDirectory) {
            if (IsDot(ListRecord)) {
                RewriteDirEntry(ListRecord, WorkTime);
            } else if (IsDotDot(ListRecord)) {
                if (!UnixMode) {
                    // DOS mode looks no further than "..".
                    RewriteDirEntry(ListRecord, WorkTime);
                    return;
                }
            } else if (UnixMode) {
                DosCheckBreak();
                RewriteChildDotDot(listingBase);
            }
        }
        DosFindNext(ListRecord);
    }
}

}  // namespace

bool StampDirectoryByHost() {
    const uint8_t host = DosSetHostDirectoryTime(MatchRecord, WorkTime, WriteAllStamps);
    if (host == DirectoryOnDisk) return false;
    if (host == HostDirectoryDone) DirectoryLine(LastError == 0);
    return true;
}

void ProcessDirectoryEntry() {
    DirectoryLine(EnsureGeometry(MatchRecord) && RewriteDirEntry(MatchRecord, WorkTime));
}

void ProcessDirectoryMatch(const char* listingBase) {
    if (!EnsureGeometry(MatchRecord)) {
        DirectoryLine(false);
        return;
    }
    // The listing begins before anything is written: a directory whose "." and ".." cannot be
    // reached (a found name that would not name it, a pattern past 79 characters, a broken
    // cluster chain, an entry that leads to no directory of its own) keeps its stamp and gets
    // the error line with the listing's code.
    const bool listed = StartListing(listingBase);
    const uint16_t listing = LastError;
    if (!listed) {
        // A recursive run's walk comes to every directory below the target's and reports one
        // it cannot read.
        if (listing < CriticalErrorBase || !RecursiveTargets || IsDot(MatchRecord) || IsDotDot(MatchRecord))
            DirectoryLine(false);
        return;
    }
    if (!RewriteDirEntry(MatchRecord, WorkTime)) {
        DirectoryLine(false);
        return;
    }
    DirectoryLine(true);
    LastError = listing;
    RewriteEntriesInside(listingBase);
}
