// Searches on a FAT volume as MS-DOS does them. The search state lives in the record's bytes
// 00h-14h alone: the drive, the template, the mask, the matched slot's index and the directory's
// first cluster. Find-next resumes at the slot after the last match, so a step costs the same
// however far into the directory it is.
#include "fat_find.h"

#include <string.h>

#include "directory_scan.h"
#include "fat_path.h"
#include "platform/dos_errors.h"
#include "platform/host/rules/find_record_match.h"

namespace {

constexpr uint16_t NoSlot = 0xFFFF;  // index of a search that found nothing: next gives 18

void StoreState(FindRecord& record, uint8_t drive, const uint8_t tmpl[ShortNameSize], uint8_t mask,
                uint16_t index, const DirRef& dir) {
    StoreSearchState(record, static_cast<uint8_t>(drive + 1), tmpl, mask);
    uint8_t* b = record.bytes;
    StoreWord(b + FindRecord::EntryIndexOffset, index);
    if (dir.volume->layout.type == FatType::Fat32) {
        StoreDword(b + FindRecord::DirClusterOffset, dir.cluster);
    } else {
        StoreWord(b + FindRecord::DirClusterOffset, static_cast<uint16_t>(dir.cluster));
    }
}

// Scans from `start` and reports the outcome in LastError and the record. A search that ends
// keeps a state from which find-next gives 18; a critical error of find-next leaves the record
// as it was, so the search can go on from there.
void Continue(FindRecord& record, uint8_t drive, const DirRef& dir, const uint8_t tmpl[ShortNameSize],
              uint8_t mask, uint32_t start, uint16_t noMatchError, bool first) {
    uint32_t index = 0;
    uint8_t entry[32];
    uint8_t code = 0;
    switch (ScanDirectory(dir, start, tmpl, mask, index, entry, code)) {
        case ScanResult::Found:
            StoreState(record, drive, tmpl, mask, static_cast<uint16_t>(index), dir);
            StoreMatch(record, entry);
            LastError = 0;
            return;
        case ScanResult::NoMore:
            StoreState(record, drive, tmpl, mask, NoSlot, dir);
            LastError = noMatchError;
            return;
        case ScanResult::Failed:
            if (first) StoreState(record, drive, tmpl, mask, NoSlot, dir);
            LastError = static_cast<uint16_t>(CriticalErrorBase + code);
            return;
    }
}

}  // namespace

void FatFindFirst(uint8_t drive, const DirRef& current, const char* rest, uint8_t attributes,
                  FindRecord& record) {
    uint16_t error;
    ParentPath parent;
    if (!ResolveParent(current, rest, parent, error)) {
        LastError = error;
        return;
    }
    uint8_t tmpl[ShortNameSize];
    MakeTemplate(parent.last, parent.lastLength, tmpl);
    const bool wildcard = HasWildcardChars(parent.last, parent.lastLength);
    Continue(record, drive, parent.dir, tmpl, attributes, 0, wildcard ? NoMoreFiles : FileNotFound, true);
}

void FatFindNext(FatVolume& volume, uint8_t drive, FindRecord& record) {
    const uint8_t* b = record.bytes;
    const uint16_t index = LoadWord(b + FindRecord::EntryIndexOffset);
    if (index == NoSlot) {
        LastError = NoMoreFiles;
        return;
    }
    const bool fat32 = volume.layout.type == FatType::Fat32;
    const uint32_t cluster =
        fat32 ? LoadDword(b + FindRecord::DirClusterOffset) : LoadWord(b + FindRecord::DirClusterOffset);
    // Only a directory this volume can hold continues: cluster 0 is the FAT12/16 root.
    if (!(cluster == 0 && !fat32) && !volume.layout.IsDataCluster(cluster)) {
        LastError = NoMoreFiles;
        return;
    }
    DirRef dir;
    dir.volume = &volume;
    dir.cluster = cluster;
    uint8_t tmpl[ShortNameSize];  // a copy: the state is rewritten from it
    memcpy(tmpl, b + FindRecord::SearchTemplateOffset, ShortNameSize);
    Continue(record, drive, dir, tmpl, b[FindRecord::SearchAttrOffset], uint32_t(index) + 1, NoMoreFiles,
             false);
}
