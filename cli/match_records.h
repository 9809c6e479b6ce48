// The three find records of the target processing. They are open at the same time, nested:
// MatchRecord (the argument's matches) outermost, then ListRecord (a matched directory's
// listing), then ChildListRecord (a child directory's listing in UNIX mode).
#pragma once
#include "cli/cli.h"
#include "output/messages.h"
#include "platform/dos_services.h"

extern FindRecord MatchRecord;
extern FindRecord ListRecord;
extern FindRecord ChildListRecord;

// Where the current matches lie. A line names its match by MatchPrefix (the path from the
// target's directory, with its closing "\", empty at the top) followed by the found name.
extern const char* MatchPrefix;
extern uint16_t MatchPrefixLength;

// The longest MatchPrefix: the walked directories of a recursive run.
constexpr uint16_t MatchPrefixMax = 2 * TargetNameMax + 2;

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

// --recursive: the argument in its directory and in every subdirectory below it.
void ProcessTargetTree(const char* targetName);
