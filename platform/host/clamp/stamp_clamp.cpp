#include "stamp_clamp.h"

#include <string.h>

#include "platform/dos_services.h"

namespace {

bool ClampOn = false;

// A stamp field and the order in which its value is compared: later bytes count more, as the
// date word counts more than the time word and the time word more than the 10 ms byte.
struct StampField {
    uint8_t offset;
    uint8_t size;
};
constexpr StampField Fields[] = {
    {DirEntry::TimeOffset, 4},            // time word, date word
    {DirEntry::CreationTenthsOffset, 5},  // 10 ms byte, time word, date word
    {DirEntry::AccessDateOffset, 2},      // date word
};

// Little-endian: the last byte counts most.
bool IsLater(const uint8_t* a, const uint8_t* b, size_t length) {
    for (size_t k = length; k > 0; --k)
        if (a[k - 1] != b[k - 1]) return a[k - 1] > b[k - 1];
    return false;
}

// Whether the slot changes in its stamp fields and nowhere else.
bool OnlyStampsChange(const uint8_t* now, const uint8_t* data) {
    bool changed = false;
    for (size_t at = 0; at < DirEntry::Size; ++at) {
        if (now[at] == data[at]) continue;
        const bool stampByte = (at >= DirEntry::CreationTenthsOffset && at < DirEntry::ClusterHighOffset) ||
                               (at >= DirEntry::TimeOffset && at < DirEntry::ClusterLowOffset);
        if (!stampByte) return false;
        changed = true;
    }
    return changed;
}

}  // namespace

void SetClamping(bool on) { ClampOn = on; }

bool Clamping() { return ClampOn; }

bool ClampTakes(const uint8_t* current, const uint8_t* proposed, size_t length) {
    return !ClampOn || IsLater(current, proposed, length);
}

void KeepEarlierStamps(const uint8_t onDisk[32], uint8_t wanted[32]) {
    for (const StampField& field : Fields)
        if (!IsLater(onDisk + field.offset, wanted + field.offset, field.size))
            memcpy(wanted + field.offset, onDisk + field.offset, field.size);
}

void KeepEarlierStampsInSectors(const uint8_t* now, uint8_t* data, size_t length) {
    for (size_t slot = 0; slot + DirEntry::Size <= length; slot += DirEntry::Size) {
        // A long name's slot holds name characters where an entry holds its stamps.
        if ((now[slot + DirEntry::AttrOffset] & AttrAllEntries) == AttrLongName) continue;
        if (OnlyStampsChange(now + slot, data + slot)) KeepEarlierStamps(now + slot, data + slot);
    }
}
