#include "find_record_match.h"

#include <string.h>

#include "dos_names.h"

void StoreSearchState(FindRecord& record, uint8_t driveByte, const uint8_t tmpl[ShortNameSize],
                      uint8_t mask) {
    uint8_t* b = record.bytes;
    memset(b, 0, FindRecord::AttrOffset);
    b[FindRecord::SearchDriveOffset] = driveByte;
    memcpy(b + FindRecord::SearchTemplateOffset, tmpl, ShortNameSize);
    b[FindRecord::SearchAttrOffset] = mask;
}

void StoreMatch(FindRecord& record, const uint8_t entry[32]) {
    uint8_t* b = record.bytes;
    b[FindRecord::AttrOffset] = entry[DirEntry::AttrOffset];
    memcpy(b + FindRecord::StampOffset, entry + DirEntry::TimeOffset, 4);  // time, then date
    memcpy(b + FindRecord::SizeOffset, entry + DirEntry::SizeOffset, 4);
    uint8_t name[ShortNameSize];
    EntryName(entry, name);
    char text[13] = {};
    FormatShortName(name, text);
    memcpy(b + FindRecord::NameOffset, text, sizeof text);
    MakeCountedName(record);
}
