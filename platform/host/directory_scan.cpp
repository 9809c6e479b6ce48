/*
 * Finds the next directory entry that fits a name template and an attribute mask. The scan keeps
 * no state: a caller goes on after a match by passing index + 1 as the new start.
 */
#include "directory_scan.h"

#include <string.h>

#include "platform/dos_services.h"

namespace {

constexpr uint8_t DeletedMark = 0xE5;
constexpr uint8_t LongNameAttr = 0x0F;
constexpr uint8_t MaskedBits = AttrHidden | AttrSystem | AttrVolumeLabel | AttrDirectory;

}  // namespace

bool AttributesAdmit(uint8_t mask, uint8_t attr) {
    if (mask == AttrVolumeLabel) return (attr & AttrVolumeLabel) != 0;
    // Read-only and archive bits never matter. Mask 10h refuses a hidden directory (12h), since
    // bit 02h is left over.
    return (attr & MaskedBits & ~mask) == 0;
}

ScanResult ScanDirectory(const DirRef& dir, uint32_t start, const uint8_t tmpl[ShortNameSize],
                         uint8_t mask, uint32_t& index, uint8_t entry[32], uint8_t& code) {
    for (uint32_t i = start; i < MaxDirSlots; ++i) {
        const uint8_t* slot = nullptr;
        const SlotRead read = ReadDirSlot(dir, i, slot, code);
        if (read == SlotRead::End) return ScanResult::NoMore;
        if (read == SlotRead::Failed) return ScanResult::Failed;
        if (slot[0] == 0x00) return ScanResult::NoMore;
        // The 3Fh leaves the two top attribute bits out of the long-name test.
        if (slot[0] == DeletedMark || (slot[11] & 0x3F) == LongNameAttr) continue;
        if (!AttributesAdmit(mask, slot[11])) continue;
        uint8_t name[ShortNameSize];
        EntryName(slot, name);
        if (!MatchesTemplate(tmpl, name)) continue;
        // `index` and `entry` are written only for a match.
        index = i;
        memcpy(entry, slot, 32);
        return ScanResult::Found;
    }
    return ScanResult::NoMore;
}
