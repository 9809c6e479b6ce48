// What --list shows of an entry that a search found: its names, size and every stamp as the
// disk holds it (a host folder: its host times), read afresh from the found record.
#pragma once
#include <stdint.h>

#include <string>

#include "platform/dos_services.h"

// One stamp, field by field as stored: a FAT volume may hold values no calendar knows (31
// February, hour 26), which are shown as they are.
struct StoredStamp {
    bool present = false;  // FAT: not all zero; a host folder: the system keeps it
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, hundredths = 0;
};
// Whether the stamp names a moment that exists (its date part alone for a date).
bool IsRealDate(const StoredStamp& stamp);
bool IsRealTime(const StoredStamp& stamp);

// A FAT stamp from its words: date (high) and time (low); `tenMs` the creation's 10 ms byte.
StoredStamp StampFromWords(uint16_t date, uint16_t time, uint8_t tenMs = 0);

struct FoundEntry {
    enum class Type : uint8_t { File, Directory, Label } type = Type::File;
    std::string name;       // long name, UTF-8 (the 8.3 name where there is none)
    std::string shortName;  // 8.3 name, UTF-8
    uint32_t size = 0;
    StoredStamp write, creation, access, dotWrite, dotDotWrite;
};

// The fields of a FAT volume's entry from its 32 bytes, all but `name`.
struct FatVolume;
void FatEntryFields(FatVolume& volume, const uint8_t* entry, FoundEntry& found);

// The entry a successful search reported in `record`; false where it can no longer be read.
bool ReadFoundEntry(const FindRecord& record, FoundEntry& entry);
