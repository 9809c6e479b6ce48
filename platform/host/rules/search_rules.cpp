#include "search_rules.h"

#include "platform/dos_services.h"

namespace {

constexpr uint8_t MaskedBits = AttrHidden | AttrSystem | AttrVolumeLabel | AttrDirectory;

}  // namespace

bool AttributesAdmit(uint8_t mask, uint8_t attr) {
    if (mask == AttrVolumeLabel) return (attr & AttrVolumeLabel) != 0;
    return (attr & MaskedBits & ~mask) == 0;
}

bool AdmitsSlot(const uint8_t* slot, uint8_t mask) {
    const uint8_t attr = slot[DirEntry::AttrOffset];
    if (slot[0] == DirEntry::EndMark || slot[0] == DirEntry::DeletedMark) return false;
    return (attr & AttrAllEntries) != AttrLongName && AttributesAdmit(mask, attr);
}

SlotVerdict JudgeSlot(const uint8_t* slot, const uint8_t tmpl[ShortNameSize], uint8_t mask) {
    const uint8_t attr = slot[DirEntry::AttrOffset];
    if (slot[0] == DirEntry::EndMark) return SlotVerdict::End;
    if (slot[0] == DirEntry::DeletedMark || (attr & AttrAllEntries) == AttrLongName) return SlotVerdict::Pass;
    if (!AttributesAdmit(mask, attr)) return SlotVerdict::Pass;
    uint8_t name[ShortNameSize];
    EntryName(slot, name);
    return MatchesTemplate(tmpl, name) ? SlotVerdict::Match : SlotVerdict::Pass;
}
