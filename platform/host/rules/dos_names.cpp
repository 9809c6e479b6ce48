#include "dos_names.h"

#include <string.h>

namespace {

// Fills field[0, width) from text[at, length) up to a dot; returns where it stopped.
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
    if (name[0] == DirEntry::StandsForE5) name[0] = DirEntry::DeletedMark;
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

namespace {

constexpr size_t CaseFlagsOffset = 0x0C;
constexpr uint8_t LowerCaseBase = 0x08;
constexpr uint8_t LowerCaseExtension = 0x10;

// The byte that DOS upper-cases to `c`, where one differs from it (Ä from ä); else `c`.
uint8_t DosLower(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c + ('a' - 'A'));
    if (c < 0x80) return c;
    for (unsigned b = 0x80; b < 0x100; ++b)
        if (b != c && DosUpper(static_cast<uint8_t>(b)) == c) return static_cast<uint8_t>(b);
    return c;
}

}  // namespace

bool FormatCaseFlaggedName(const uint8_t* entry, const uint8_t name[ShortNameSize], char out[13]) {
    const uint8_t flags = entry[CaseFlagsOffset];
    if ((flags & (LowerCaseBase | LowerCaseExtension)) == 0) return false;
    const size_t length = FormatShortName(name, out);
    bool inExtension = false;
    for (size_t i = 0; i < length; ++i) {
        if (out[i] == '.') inExtension = true;
        const uint8_t flag = inExtension ? LowerCaseExtension : LowerCaseBase;
        if (flags & flag) out[i] = static_cast<char>(DosLower(static_cast<uint8_t>(out[i])));
    }
    return true;
}
