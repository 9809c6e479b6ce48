// The scan at the heart of every search: from a slot index onwards, the next entry whose name
// fits an 11-byte template and whose attributes the search mask admits.
#pragma once
#include <stdint.h>

#include "directory.h"
#include "dos_names.h"

// DOS's attribute rule: a mask of 08h alone finds only volume labels; otherwise an entry is found
// when each of its hidden, system, label and directory bits is also in the mask.
bool AttributesAdmit(uint8_t mask, uint8_t attr);

enum class ScanResult { Found, NoMore, Failed };

// Deleted slots (E5h) and long-name slots (attribute 0Fh) are passed over; a slot beginning with
// 00h ends the directory. Found: `index` and the 32 bytes of `entry` describe the match. Failed:
// `code` is the critical-error code.
ScanResult ScanDirectory(const DirRef& dir, uint32_t start, const uint8_t tmpl[ShortNameSize],
                         uint8_t mask, uint32_t& index, uint8_t entry[32], uint8_t& code);
