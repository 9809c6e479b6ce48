// Command line and run control: the operations other parts of the program call.
#pragma once
#include <stdint.h>

#include "output/fatal_errors.h"

// Longest target text the driver keeps, and the option copy's size.
constexpr uint16_t TargetNameMax = 80;
constexpr uint16_t OptionBufferSize = 128;

// The current argument, cut to TargetNameMax characters, NUL-terminated.
extern char TargetName[TargetNameMax + 1];
// Directory mode: false = DOS mode, true = UNIX mode (toggled by /u).
extern bool UnixMode;
// Every target also applies in every subdirectory below its directory (set by the platform).
extern bool RecursiveTargets;

// Sets RecursiveTargets and whether stamps go to the creation and last-access fields too.
void SetTargetSwitches(bool recursive, bool allStamps);

// Works through the command tail and ends the run. `keepsBlanks`: see DosTailKeepsBlanks.
[[noreturn]] void RunDriver(const char* tail, uint16_t length, bool keepsBlanks = false);

// Stamps every match of the target `targetName` (TargetName) with WorkTime, one line per match.
void ProcessTargetArgument(const char* targetName);
// Stamps the directory matched in MatchRecord and the entries inside it that the mode names;
// `listingBase` is the path it is listed from: the target that found it, or in a recursive run
// the directory's own path (so that a wildcard target reaches its "." and "..").
void ProcessDirectoryMatch(const char* listingBase);
// Stamps the "." or ".." that a wildcard found in MatchRecord as what it is there: an entry of the
// directory searched, never listed through (".." would lead into the parent).
void ProcessDirectoryEntry();
[[noreturn]] void ShowUsage();
[[noreturn]] void ShowLongHelp();
