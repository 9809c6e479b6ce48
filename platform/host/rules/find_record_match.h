// The FindRecord as both kinds of search fill it: the search state and the match.
#pragma once
#include <stdint.h>

#include "dos_names.h"
#include "platform/dos_services.h"

// searchDrive's bit 7: a search on a host folder drive, which acts as a redirected drive.
constexpr uint8_t RedirectedDrive = 0x80;

// Fills the fields that describe a match (15h on) from its 32-byte entry.
void StoreMatch(FindRecord& record, const uint8_t entry[32]);

// Begins the search state in bytes 00h-14h, the same on FAT volumes and host folders: all zero
// but the drive byte (1 = A, bit 7 for a host folder), the 11-byte template and the mask. Where
// the search stands is each kind's own, from 0Dh on.
void StoreSearchState(FindRecord& record, uint8_t driveByte, const uint8_t tmpl[ShortNameSize], uint8_t mask);
