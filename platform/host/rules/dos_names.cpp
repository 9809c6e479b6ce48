#include "dos_names.h"

#include <string.h>

namespace {

// MS-DOS's upper-case table of code page 437 for 80h-A5h; the rest of the upper half is unchanged.
const uint8_t UpperHigh[0xA6 - 0x80] = {
    0x80, 0x9A, 0x90, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45, 0x49, 0x49, 0x49, 0x8E, 0x8F,
    0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,
    0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5,
};

// Fills tmpl[from, from + width) from text up to `stop`; returns where it stopped.
size_t FillField(const char* text, size_t length, size_t at, uint8_t* field, size_t width) {
    size_t filled = 0;
    while (at < length && text[at] != '.') {
        const uint8_t c = static_cast<uint8_t>(text[at++]);
        if (c == '*') {
            while (filled < width) field[filled++] = '?';
            while (at < length && text[at] != '.') ++at;
            break;
        }
        if (filled < width) field[filled++] = DosUpper(c);
    }
    return at;
}

}  // namespace

uint8_t DosUpper(uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
    if (c >= 0x80 && c < 0xA6) return UpperHigh[c - 0x80];
    return c;
}

bool HasWildcardChars(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '?' || text[i] == '*') return true;
    }
    return false;
}

void MakeTemplate(const char* text, size_t length, uint8_t tmpl[ShortNameSize]) {
    memset(tmpl, ' ', ShortNameSize);
    if ((length == 1 && text[0] == '.') || (length == 2 && text[0] == '.' && text[1] == '.')) {
        memcpy(tmpl, text, length);
        return;
    }
    size_t at = FillField(text, length, 0, tmpl, 8);
    if (at < length && text[at] == '.') FillField(text, length, at + 1, tmpl + 8, 3);
}

void EntryName(const uint8_t* entry, uint8_t name[ShortNameSize]) {
    memcpy(name, entry, ShortNameSize);
    if (name[0] == 0x05) name[0] = 0xE5;
}

bool MatchesTemplate(const uint8_t tmpl[ShortNameSize], const uint8_t name[ShortNameSize]) {
    for (size_t i = 0; i < ShortNameSize; ++i) {
        if (tmpl[i] != '?' && tmpl[i] != name[i]) return false;
    }
    return true;
}

size_t FormatShortName(const uint8_t name[ShortNameSize], char out[13]) {
    size_t baseLength = 8;
    while (baseLength > 0 && name[baseLength - 1] == ' ') --baseLength;
    size_t extLength = 3;
    while (extLength > 0 && name[8 + extLength - 1] == ' ') --extLength;
    size_t n = 0;
    for (size_t i = 0; i < baseLength; ++i) out[n++] = static_cast<char>(name[i]);
    if (extLength > 0) {
        out[n++] = '.';
        for (size_t i = 0; i < extLength; ++i) out[n++] = static_cast<char>(name[8 + i]);
    }
    out[n] = 0;
    return n;
}
