// How DOS reads the characters of names and patterns: upper-casing in code page 437 (with
// MS-DOS's table for 80h-A5h) and the wildcards "?" and "*". The program and the Linux DOS layer
// both read them so.
//
// Only <stdint.h> and <stddef.h> may be included: the core also compiles for 16-bit real mode.
#pragma once
#include <stddef.h>
#include <stdint.h>

// MS-DOS's upper-case table of code page 437 for 80h-A5h; the rest of the upper half is unchanged.
inline constexpr uint8_t DosUpperHigh[0xA6 - 0x80] = {
    0x80, 0x9A, 0x90, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45, 0x49, 0x49,
    0x49, 0x8E, 0x8F, 0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59, 0x99,
    0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5,
};

inline uint8_t DosUpper(uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
    if (c >= 0x80 && c < 0xA6) return DosUpperHigh[c - 0x80];
    return c;
}

inline char DosUpper(char c) { return static_cast<char>(DosUpper(static_cast<uint8_t>(c))); }

// HasWildcardChars(text, WholeText) looks at all of a NUL-terminated text.
constexpr size_t WholeText = ~static_cast<size_t>(0);

// Whether "?" or "*" stands in the first `length` characters of `text`, or before its NUL.
inline bool HasWildcardChars(const char* text, size_t length) {
    for (size_t i = 0; i < length && text[i] != 0; ++i) {
        if (text[i] == '?' || text[i] == '*') return true;
    }
    return false;
}
