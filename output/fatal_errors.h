// The program's fatal error: a malformed command line, found by the run driver or a time parser,
// ends the run at once.
#pragma once

#include "platform/dos_messages.h"

// The argument being worked on, for the message to name (the Linux front end does): the option
// argument, and the next argument when the option took its value from there. A null text is left
// out (both are until the run driver sets them).
extern MessageArgument ParameterArguments[2];

// Prints "Parameterfehler" and ends the run with exit code 255.
[[noreturn]] void ParameterError();
