// Building output lines from fixed pieces, names and numbers. Every line ends with CR LF.
#pragma once
#include <stdint.h>

void PutText(const char* text);                    // NUL-terminated
void PutChars(const char* chars, uint16_t count);  // counted
void PutDecimal(uint16_t value);                   // no leading zeros, no fill
void EndLine();                                    // CR LF
