// Short names as DOS handles them: upper-casing (code page 437), the 11-byte search template of a
// name with "?" and "*", matching a directory entry's name against it, and the "NAME.EXT" form.
#pragma once
#include <stddef.h>
#include <stdint.h>

constexpr size_t ShortNameSize = 11;

uint8_t DosUpper(uint8_t c);
bool HasWildcardChars(const char* text, size_t length);
// The blank-padded 8 + 3 template of one path component, upper-cased; "*" fills the rest of its
// field with "?", characters beyond a field's width are dropped; "." and ".." stay themselves.
void MakeTemplate(const char* component, size_t length, uint8_t tmpl[ShortNameSize]);
// The entry's 11 name bytes as DOS compares and reports them: a first byte 05h stands for E5h.
void EntryName(const uint8_t* entry, uint8_t name[ShortNameSize]);
bool MatchesTemplate(const uint8_t tmpl[ShortNameSize], const uint8_t name[ShortNameSize]);
// "NAME.EXT" without trailing blanks, the dot only with an extension; NUL-terminated, returns
// the length (at most 12).
size_t FormatShortName(const uint8_t name[ShortNameSize], char out[13]);
