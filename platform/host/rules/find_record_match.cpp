#include "find_record_match.h"

#include <string.h>

#include "dos_names.h"

void StoreMatch(FindRecord& record, const uint8_t entry[32]) {
    uint8_t* b = record.bytes;
    b[FindRecord::AttrOffset] = entry[11];
    memcpy(b + FindRecord::StampOffset, entry + 0x16, 4);
    memcpy(b + FindRecord::SizeOffset, entry + 0x1C, 4);
    uint8_t name[ShortNameSize];
    EntryName(entry, name);
    char text[13] = {};
    FormatShortName(name, text);
    memcpy(b + FindRecord::NameOffset, text, sizeof text);
    MakeCountedName(record);
}
