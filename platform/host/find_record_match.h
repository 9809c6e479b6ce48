// Fills the fields of a FindRecord that describe a match (15h on) from its 32-byte entry.
#pragma once
#include <stdint.h>

#include "platform/dos_services.h"

void StoreMatch(FindRecord& record, const uint8_t entry[32]);
