// A recursive run: a target argument in its own directory, then in every subdirectory below it,
// depth-first in directory order. "." and ".." are neither walked into nor, below the top,
// handled as matches: the match of a directory in its parent has stamped them already.
#include "cli/cli.h"
#include "cli/match_records.h"
#include "platform/dos_errors.h"
#include "platform/dos_services.h"
#include "writers/file_handle_method.h"

namespace {

// A directory is walked when the path to it, with its closing "\", can be opened by the handle
// method; every level adds at least two characters ("X\").
constexpr uint16_t WalkPathMax = HandleDirectoryPartMax;
constexpr uint16_t MaxDepth = WalkPathMax / 2 + 1;
constexpr char AllNames[] = "*.*";

// One listing per level of the walk, open at the same time as the target processing's records.
FindRecord WalkRecords[MaxDepth];
uint16_t WalkedLengths[MaxDepth];

// The target's directory part, the walked subdirectories each with its "\", then the argument's
// last component (for its matches) or "*.*" (for the walk's listing).
char Path[2 * TargetNameMax + 2];
uint16_t Walked;

// Puts `text` after the walked directories and returns the search pattern.
const char* PathWith(const char* text) {
    uint16_t n = Walked;
    for (uint16_t k = 0; text[k] != 0 && n + 1u < sizeof Path; ++k) Path[n++] = text[k];
    Path[n] = 0;
    return Path;
}

// A directory the walk cannot enter: its path is longer than the walk can follow, its found
// name names no path, or its listing fails (a damaged volume, a folder that cannot be read).
// Its line, and the walk goes on.
void WalkErrorLine(const FindRecord& record, uint16_t error) {
    MatchErrorLine(Message::DirectoryError, record, error);
}

}  // namespace

MessageArgument PathMatchName(const FindRecord& record) {
    // The walked directories' found names, each with its "\", then the match's.
    static char name[MatchPrefixMax + FoundNameMax];
    uint16_t n = 0;
    for (uint16_t k = 0; k < MatchPrefixDepth; ++k) {
        n = static_cast<uint16_t>(n + DosFoundName(MatchPrefix[k], name + n));
        name[n++] = '\\';
    }
    n = static_cast<uint16_t>(n + DosFoundName(record, name + n));
    return TextArgument(name, n);
}

void ProcessTargetTree(const char* targetName) {
    const uint16_t directoryPart = DirectoryPartLength(targetName);
    const char* component = targetName + directoryPart;
    uint16_t componentLength = 0;
    while (component[componentLength] != 0) ++componentLength;
    // "." or ".." last names the directory it is typed in (or its parent) by that directory's own
    // entry: below the top it matches nothing.
    const bool dotComponent =
        component[0] == '.' && (componentLength == 1 || (componentLength == 2 && component[1] == '.'));
    for (Walked = 0; Walked < directoryPart; ++Walked) Path[Walked] = targetName[Walked];
    MatchPrefix = WalkRecords;
    MatchPrefixDepth = 0;

    bool found = ProcessMatches(targetName, false);
    const uint16_t topError = LastError;

    uint16_t depth = 0;
    DosFindFirst(PathWith(AllNames), AttrAllEntries, WalkRecords[0]);
    for (;;) {
        if (LastError != 0) {
            // This directory's listing has ended: back to its parent's. A listing that broke off
            // is its directory's error line.
            if (depth == 0) break;
            const uint16_t end = LastError;
            --depth;
            Walked = WalkedLengths[depth];
            MatchPrefixDepth = depth;
            if (end != NoMoreFiles) WalkErrorLine(WalkRecords[depth], end);
            DosFindNext(WalkRecords[depth]);
            continue;
        }
        const FindRecord& record = WalkRecords[depth];
        if ((record.attr() & AttrDirectory) && !IsDotName(record)) {
            const uint16_t below = static_cast<uint16_t>(Walked + record.nameLength() + 1);
            if (below > WalkPathMax || below + componentLength > SearchPatternMax || depth + 1 == MaxDepth ||
                !IsPlainFoundName(record.nameChars(), record.nameLength())) {
                WalkErrorLine(record, PathNotFound);
            } else {
                WalkedLengths[depth] = Walked;
                for (uint8_t k = 0; k < record.nameLength(); ++k) Path[Walked++] = record.nameChars()[k];
                Path[Walked++] = '\\';
                // The listing first: a directory that cannot be listed is neither searched nor
                // walked.
                DosFindFirst(PathWith(AllNames), AttrAllEntries, WalkRecords[depth + 1]);
                const uint16_t listing = LastError;
                if (listing == 0 || listing == NoMoreFiles) {
                    MatchPrefixDepth = static_cast<uint16_t>(depth + 1);
                    if (!dotComponent && ProcessMatches(PathWith(component), true)) found = true;
                    ++depth;
                    LastError = listing;
                    continue;
                }
                Walked = WalkedLengths[depth];
                WalkErrorLine(record, listing);
            }
        }
        DosFindNext(WalkRecords[depth]);
    }
    MatchPrefix = nullptr;
    MatchPrefixDepth = 0;
    if (!found) {
        LastError = topError;
        NotFoundLine(targetName);
    }
}
