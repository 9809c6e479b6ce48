// Searches on a FAT volume: the find-first and find-next of the INT 21h services.
#pragma once
#include <stdint.h>

#include <string>

#include "directory.h"
#include "platform/dos_services.h"
#include "platform/host/rules/long_names.h"

// `rest` is the pattern after its drive (0 = A), resolved from `current`, the drive's current
// directory. The outcome is in LastError and the record.
void FatFindFirst(uint8_t drive, const DirRef& current, const char* rest, uint8_t attributes,
                  FindRecord& record);
// A record of a search on drive `drive` (0 = A), whose volume is `volume`.
void FatFindNext(FatVolume& volume, uint8_t drive, FindRecord& record);
// The long name of the entry that a successful search on `volume` reported in `record` (or its
// 8.3 name in the lower case its flags ask for); false when it has none (or the slot no longer
// holds the entry reported). UTF-8.
bool FatFoundLongName(FatVolume& volume, const FindRecord& record, LongNameUtf8& name);
