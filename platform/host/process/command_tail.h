// The command tail that DosCommandTail hands to the program.
#pragma once
#include <stddef.h>

// The tail (code page 437 bytes); with `keepsBlanks` its arguments are separated by NUL and may
// hold blanks (DosTailKeepsBlanks). A tail of any length: the program gets it in parts of at most
// 2,047 bytes, each ended after a whole argument (DosMoreCommandTail).
void HostSetCommandTail(const char* text, size_t length, bool keepsBlanks = false);
