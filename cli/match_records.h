// The three find records of the target processing. They are open at the same time, nested:
// MatchRecord (the argument's matches) outermost, then ListRecord (a matched directory's
// listing), then ChildListRecord (a child directory's listing in UNIX mode).
#pragma once
#include "cli/cli.h"
#include "output/messages.h"
#include "platform/dos_services.h"
#include "writers/file_handle_method.h"

extern FindRecord MatchRecord;
extern FindRecord ListRecord;
extern FindRecord ChildListRecord;

// Where the current matches lie. A line names its match by its path from the target's directory:
// the found names of the MatchPrefixDepth records in MatchPrefix (the walk's open listings, one
// per level below the target's directory), each followed by "\", then its own found name.
extern const FindRecord* MatchPrefix;
extern uint16_t MatchPrefixDepth;

// The longest MatchPrefix as a line shows it: one found name (FoundNameMax characters) and its
// "\" for every level the walk can open below the target's directory.
constexpr uint16_t MatchPrefixMax = (HandleDirectoryPartMax / 2 + 1) * (FoundNameMax + 1);

// Whether the found name of `record` is "." or "..".
bool IsDotName(const FindRecord& record);

// MatchPrefix and the found name of `record`, as a line names the match.
MessageArgument MatchNameArgument(const FindRecord& record);
// The same with a MatchPrefix: the walk's (set with it, so that a program without the walk does
// not link it).
MessageArgument PathMatchName(const FindRecord& record);
// The error line `message` (FileError or DirectoryError) with `code` for the match `record`.
void MatchErrorLine(Message message, const FindRecord& record, uint16_t code);

// One search over `pattern`: every match stamped and reported, "." and ".." passed over when
// `skipDots` is set. Returns true when the search found an entry it handled; otherwise LastError
// holds the search's code.
bool ProcessMatches(const char* pattern, bool skipDots);

// The not-found line for the argument `targetName`, with LastError.
void NotFoundLine(const char* targetName);

// The matched directory where the host keeps it (a host folder on Linux): its one stamp set by the
// host and its line (none for what the host leaves alone). False where it lies on a disk. Only a
// program that sets the target switches (the Linux one) links it.
bool StampDirectoryByHost();

// --recursive: the argument in its directory and in every subdirectory below it.
void ProcessTargetTree(const char* targetName);
