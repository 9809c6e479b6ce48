// Fills the fields of a FindRecord that describe a match (15h on) from its 32-byte entry.
#pragma once
#include <stdint.h>

#include "platform/dos_services.h"

// searchDrive's bit 7: a search on a host folder drive, which acts as a redirected drive.
constexpr uint8_t RedirectedDrive = 0x80;

void StoreMatch(FindRecord& record, const uint8_t entry[32]);
