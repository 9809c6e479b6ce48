#include "search_rules.h"

#include "platform/dos_services.h"

namespace {

constexpr uint8_t DeletedMark = 0xE5;
constexpr uint8_t LongNameAttr = 0x0F;
constexpr uint8_t MaskedBits = AttrHidden | AttrSystem | AttrVolumeLabel | AttrDirectory;

}  // namespace

bool AttributesAdmit(uint8_t mask, uint8_t attr) {
    if (mask == AttrVolumeLabel) return (attr & AttrVolumeLabel) != 0;
    return (attr & MaskedBits & ~mask) == 0;
}

SlotVerdict JudgeSlot(const uint8_t* slot, const uint8_t tmpl[ShortNameSize], uint8_t mask) {
    if (slot[0] == 0x00) return SlotVerdict::End;
    if (slot[0] == DeletedMark || (slot[11] & 0x3F) == LongNameAttr) return SlotVerdict::Pass;
    if (!AttributesAdmit(mask, slot[11])) return SlotVerdict::Pass;
    uint8_t name[ShortNameSize];
    EntryName(slot, name);
    return MatchesTemplate(tmpl, name) ? SlotVerdict::Match : SlotVerdict::Pass;
}
