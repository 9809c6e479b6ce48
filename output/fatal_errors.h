// The program's fatal error: a malformed command line, found by the run driver or a time parser,
// ends the run at once.
#pragma once

// Prints "Parameterfehler" and ends the run with exit code 255.
[[noreturn]] void ParameterError();
