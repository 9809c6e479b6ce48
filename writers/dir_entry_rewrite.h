// Setting a directory entry's stamp on the disk: the sector that holds the entry is located from
// the search's own bookkeeping and the directory's cluster chain, read, verified against the search result, patched and written
// back, all under the volume lock.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "platform/dos_services.h"
#include "sector_result.h"
#include "timeval/packed_date_time.h"

// The name key (8 characters) and extension key (4: the dot or a blank, then the 3 compared
// characters) that the found name must give to equal an entry's name and extension fields.
struct EntryNameKeys {
    char name[8];
    char extension[4];
};
EntryNameKeys BuildNameKeys(const char* name, uint8_t length);

// Whether an entry that gets a stamp also gets it as its creation time and date (hundredths 0)
// and as its last-access date: every stamp of the entry then holds the one value.
extern bool WriteAllStamps;

// Rewrites the time and date words of the entry `match` describes with `stamp`. True when the
// entry was found unchanged and the sector written back. LastError: the read's or the write's
// SectorResult, BrokenChainResult for a directory chain that does not lead to the entry (or
// OtherFatResult where only the first of unmirrored FATs leads to it), or 0
// when the entry on the disk differs from the search result. DOS's buffers of the drive are made
// coherent with the disk inside the lock, before the first read and after the write. With
// WriteAllStamps the creation and last-access fields are rewritten as well.
bool RewriteDirEntry(const FindRecord& match, PackedDateTime stamp);
