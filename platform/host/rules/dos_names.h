// Short names as DOS handles them (upper-casing and wildcards as platform/dos_text.h reads them):
// the 11-byte search template of a name with "?" and "*", matching a directory entry's name against it, and the "NAME.EXT" form.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "platform/dos_records.h"
#include "platform/dos_text.h"

constexpr size_t ShortNameSize = DirEntry::NameSize;

// The blank-padded 8 + 3 template of one path component, upper-cased; "*" fills the rest of its
// field with "?", characters beyond a field's width are dropped; "." and ".." stay themselves.
void MakeTemplate(const char* component, size_t length, uint8_t tmpl[ShortNameSize]);
// The entry's 11 name bytes as DOS compares and reports them: a first byte 05h stands for E5h.
void EntryName(const uint8_t* entry, uint8_t name[ShortNameSize]);
bool MatchesTemplate(const uint8_t tmpl[ShortNameSize], const uint8_t name[ShortNameSize]);
// "NAME.EXT" without trailing blanks, the dot only with an extension; NUL-terminated, returns
// the length (at most 12).
size_t FormatShortName(const uint8_t name[ShortNameSize], char out[13]);

// Windows NT and Linux keep a name whose base or extension is all lower case as an 8.3 entry
// without long name, with a flag in byte 0Ch (08h: the base, 10h: the extension), and show it in
// lower case. "name.ext" as they show the entry with the 11 name bytes `name` (EntryName), into
// `out`; false for an entry with neither flag.
bool FormatCaseFlaggedName(const uint8_t* entry, const uint8_t name[ShortNameSize], char out[13]);
