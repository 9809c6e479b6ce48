// Reading the Linux command line: host options, wherever they stand, and the program's own
// arguments, which become the command tail.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "host_options.h"

// Parses the host options in argv, before and after the program's arguments (not after "--", and
// not as an argument that the program takes whole: the value of "/f" written alone, the target
// after a lone "/" or "-"). Moves the program's arguments, in their order, to the end of argv,
// from options.firstProgramArgument on. On a malformed option it reports on standard error and
// returns false.
bool ParseHostOptions(int argc, char** argv, HostOptions& options);

// The host options' summary, for --help, on standard output.
void PrintHostHelp();
// "kronset VERSION", for --version, on standard output.
void PrintVersion();

// Joins argv[first..argc) with NUL bytes into `tail` (a tail that keeps blanks inside its
// arguments), each argument turned from UTF-8 into code page 437 and cut to 127 characters; what
// code page 437 cannot hold, and the long names of an overlong argument, travel as tokens
// (typed_names.h). On malformed UTF-8, or a tail too long for the program, it reports on
// standard error and returns false.
constexpr size_t HostTailMax = 32767;
bool BuildCommandTail(int argc, char** argv, int first, char* tail, uint16_t& length);
