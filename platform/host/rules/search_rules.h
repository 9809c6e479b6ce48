// The test a search applies to one 32-byte directory entry, on FAT volumes and host folders alike.
#pragma once
#include <stdint.h>

#include "dos_names.h"

// DOS's attribute rule: a mask of 08h alone finds only volume labels; otherwise an entry is found
// when each of its hidden, system, label and directory bits is also in the mask.
bool AttributesAdmit(uint8_t mask, uint8_t attr);

// A slot beginning with 00h ends the directory; deleted slots (E5h) and long-name slots
// (attribute 0Fh) are passed over; any other entry is a match when its name fits the template
// and the mask admits its attributes.
enum class SlotVerdict { End, Pass, Match };
// Whether the slot is an entry (not the end, not deleted, not part of a long name) that the mask
// admits: one whose names are worth comparing.
bool AdmitsSlot(const uint8_t* slot, uint8_t mask);
SlotVerdict JudgeSlot(const uint8_t* slot, const uint8_t tmpl[ShortNameSize], uint8_t mask);
