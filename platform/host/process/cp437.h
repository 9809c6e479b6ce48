// Code page 437, the program's own character set, against Unicode.
#pragma once
#include <stddef.h>
#include <stdint.h>

// The Unicode code point of a code page 437 byte (bytes below 80h are ASCII).
uint32_t Cp437ToUnicode(uint8_t byte);
// The code page 437 byte for a code point; false when the code page has none.
bool UnicodeToCp437(uint32_t codePoint, uint8_t& byte);

// Decodes one UTF-8 sequence at text[0..length); returns its length, or 0 when it is malformed.
size_t DecodeUtf8(const char* text, size_t length, uint32_t& codePoint);
// Encodes a code point as UTF-8 into out (room for 4 bytes); returns the number of bytes.
size_t EncodeUtf8(uint32_t codePoint, char* out);
