// The program's lines on Linux (DosShowMessage): in the user's language, errors on standard
// error; with --cp437 the DOS program's lines byte for byte, all on standard output.
#pragma once
#include <string>

#include "platform/dos_messages.h"

// --quiet: the lines of stamped entries and of /f's source are not shown; errors are.
void HostSetQuiet(bool quiet);
// --list and --check: every line goes to `take` first; where it returns true, it has taken the
// line's place.
using LineTaker = bool (*)(Message message, const MessageArgument* arguments);
void HostSetLineTaker(LineTaker take);
// Okay lines that turn into error lines after they were written (a held stamp refused, a failed
// flush of the disks) get them in the user's language, on standard error.
void HostInstallErrorLines();

// The bytes that standard output takes for a line that reports no error, with UTF-8 output: the
// line in the user's language as code page 437, CR LF. The first makes them from the German
// text's translation kept in code page 437, the second the long way, through the line's UTF-8
// text (as error lines are made); both give the same bytes.
void HostLineBytes(Message message, const char* german, const MessageArgument* arguments, std::string& bytes);
void HostLineBytesThroughUtf8(Message message, const char* german, const MessageArgument* arguments,
                              std::string& bytes);

// A line that reports an error, as the Linux program shows it on standard error (UTF-8, no line
// end), in the user's language: an entry's or a target's quoted name, the reason in words and the
// DOS error number; the geometry line; a command line's error.
std::string HostErrorLine(Message message, const char* german, const MessageArgument* arguments);
