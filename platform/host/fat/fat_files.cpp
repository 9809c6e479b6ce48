// Open for reading, set time, close on a FAT volume: the stamp reaches the directory entry at the
// close, as on DOS. Only the bytes of the entry's stamp fields that change are written, under the
// image's lock.
#include "fat_files.h"

#include <string.h>

#include "directory_scan.h"
#include "fat_path.h"
#include "platform/dos_errors.h"
#include "platform/dos_services.h"
#include "platform/host/process/typed_names.h"
#include "platform/host/testing/fault_plan.h"
#include "stamp_batch.h"
#include "stamp_fields.h"

namespace {

constexpr uint16_t FirstHandle = 5;  // 0-4 are the standard devices
constexpr int MaxHandles = 15;
// Only files are opened: directories and volume labels are left out of the lookup.
constexpr uint8_t OpenLookupMask = AttrHidden | AttrSystem;

struct OpenFile {
    bool used = false;
    DirRef dir;
    uint32_t index = 0;
    uint8_t entry[32];  // the entry as it was at the open
    bool stampSet = false;
    uint8_t stamp[4];  // time word, date word
    bool creationSet = false;
    uint8_t creation[5];  // hundredths, time word, date word
    bool accessSet = false;
    uint8_t access[2];  // date word
};

OpenFile Handles[MaxHandles];

OpenFile* Lookup(uint16_t handle) {
    if (handle < FirstHandle || handle >= FirstHandle + MaxHandles) return nullptr;
    OpenFile& file = Handles[handle - FirstHandle];
    return file.used ? &file : nullptr;
}

// The stamp fields that the set-time services left, as the close writes them.
EntryStamp StampOf(const OpenFile& file) {
    EntryStamp stamp;
    memcpy(stamp.opened, file.entry, sizeof stamp.opened);
    memcpy(stamp.values, file.entry, sizeof stamp.values);
    memcpy(stamp.values + DirEntry::TimeOffset, file.stamp, sizeof file.stamp);
    stamp.fields = FieldBit(WriteStampField);
    if (file.creationSet) {
        memcpy(stamp.values + DirEntry::CreationTenthsOffset, file.creation, sizeof file.creation);
        stamp.fields |= FieldBit(CreationField);
    }
    if (file.accessSet) {
        memcpy(stamp.values + DirEntry::AccessDateOffset, file.access, sizeof file.access);
        stamp.fields |= FieldBit(AccessField);
    }
    return stamp;
}

// The open file of `handle` for a set-time service, or nullptr with LastError set.
OpenFile* StampTarget(uint16_t handle) {
    OpenFile* file = Lookup(handle);
    if (file == nullptr) {
        LastError = InvalidHandle;
        return nullptr;
    }
    if (TheFaultPlan.failSetTime != 0) {
        LastError = TheFaultPlan.failSetTime;
        return nullptr;
    }
    LastError = 0;
    return file;
}

}  // namespace

bool FatOpenFile(const DirRef& current, const char* rest, uint16_t& handle) {
    uint16_t error;
    ParentPath parent;
    if (!ResolveParent(current, rest, parent, error)) return false;
    if (parent.lastLength == 0 || HasWildcardChars(parent.last, parent.lastLength)) return false;
    int slot = 0;
    while (slot < MaxHandles && Handles[slot].used) ++slot;
    if (slot == MaxHandles) return false;

    NamePattern tmpl;
    MakeNamePattern(parent.last, parent.lastLength, TypedText(parent.last, parent.lastLength), tmpl);
    OpenFile& file = Handles[slot];
    uint8_t code;
    if (LookUpEntry(parent.dir, tmpl, OpenLookupMask, file.index, file.entry, code) != ScanResult::Found) {
        return false;
    }
    file.used = true;
    file.dir = parent.dir;
    file.stampSet = false;
    file.creationSet = false;
    file.accessSet = false;
    handle = static_cast<uint16_t>(FirstHandle + slot);
    return true;
}

bool FatSetFileTime(uint16_t handle, uint16_t time, uint16_t date) {
    OpenFile* file = StampTarget(handle);
    if (file == nullptr) return false;
    StoreWord(file->stamp, time);
    StoreWord(file->stamp + 2, date);
    file->stampSet = true;
    return true;
}

bool FatSetCreationTime(uint16_t handle, uint16_t time, uint16_t date) {
    OpenFile* file = StampTarget(handle);
    if (file == nullptr) return false;
    file->creation[0] = 0;
    StoreWord(file->creation + 1, time);
    StoreWord(file->creation + 3, date);
    file->creationSet = true;
    return true;
}

bool FatSetAccessDate(uint16_t handle, uint16_t date) {
    OpenFile* file = StampTarget(handle);
    if (file == nullptr) return false;
    StoreWord(file->access, date);
    file->accessSet = true;
    return true;
}

bool FatCloseFile(uint16_t handle) {
    OpenFile* file = Lookup(handle);
    if (file == nullptr) return false;
    file->used = false;
    if (TheFaultPlan.failClose) return false;
    if (!file->stampSet) return true;
    const EntryStamp stamp = StampOf(*file);
    return HoldStamp(file->dir, file->index, stamp) || WriteStampNow(file->dir, file->index, stamp);
}

void CloseAllFatHandles() {
    for (OpenFile& file : Handles) file = OpenFile();
}
