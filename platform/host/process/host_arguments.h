// Reading the Linux command line: host options, wherever they stand, and the program's own
// arguments, which become the command tail.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "host_options.h"

// Parses the host options in argv, before and after the program's arguments (not after "--", and
// not as an argument that the program takes whole: the value of "/f" written alone, the target
// after a lone "/" or "-"). Moves the program's arguments, in their order, to the end of argv,
// from options.firstProgramArgument on. On a malformed option it reports on standard error and
// returns false.
bool ParseHostOptions(int argc, char** argv, HostOptions& options);

// The host options' summary, for --help, on standard output.
void PrintHostHelp();
// "kronset VERSION", the commit the build was made from and the licence, for --version, on
// standard output.
void PrintVersion();

// Joins argv[first..argc) with NUL bytes into `tail` (a tail that keeps blanks inside its
// arguments), each argument in its TypedArgumentForm (`walked`: of a recursive run) and cut to
// 127 characters. Any number of
// arguments: the program gets a long tail in parts. On malformed UTF-8 it reports on standard
// error and returns false before anything is done.
bool BuildCommandTail(int argc, char** argv, int first, bool walked, std::vector<char>& tail);

// An argument (UTF-8) as the command tail carries it: code page 437, with tokens (typed_names.h)
// for what the tail cannot carry as it is: runs that code page 437 cannot hold or that hold a
// control character (which would split the argument), and in a path that holds a long name and
// is longer than DOS's 79 characters, its long runs until it fits, and if it still does not, its
// leading directories as one path token; `walked` (a recursive run's target), its directory names
// longer than an 8.3 name too. False for malformed UTF-8.
bool TypedArgumentForm(const char* arg, std::string& out, bool walked = false);
