// DosFindFirst and DosFindNext as MS-DOS does them. The search state lives in the record's bytes
// 00h-14h alone: the drive, the template, the mask, the matched slot's index and the directory's
// first cluster. Find-next resumes at the slot after the last match, so a step costs the same
// however far into the directory it is. Searches on a host folder drive go to folder_find.cpp,
// which judges its entries by the same rules.
#include <string.h>

#include "directory_scan.h"
#include "dos_path.h"
#include "drive_table.h"
#include "find_record_match.h"
#include "folder_services.h"
#include "platform/dos_services.h"

namespace {

constexpr uint16_t FileNotFound = 2;
constexpr uint16_t PathNotFound = 3;
constexpr uint16_t NoMoreFiles = 18;
constexpr uint16_t CriticalBase = 150;
constexpr uint16_t NoSlot = 0xFFFF;   // index of a search that found nothing: next gives 18
constexpr uint8_t RedirectedDrive = 0x80;   // searchDrive of a host folder drive

void StoreState(FindRecord& record, uint8_t drive, const uint8_t tmpl[ShortNameSize], uint8_t mask,
                uint16_t index, const DirRef& dir) {
    uint8_t* b = record.bytes;
    memset(b, 0, FindRecord::AttrOffset);
    b[FindRecord::SearchDriveOffset] = static_cast<uint8_t>(drive + 1);
    memcpy(b + FindRecord::SearchTemplateOffset, tmpl, ShortNameSize);
    b[FindRecord::SearchAttrOffset] = mask;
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
            LastError = static_cast<uint16_t>(CriticalBase + code);
            return;
    }
}

}  // namespace

void StoreMatch(FindRecord& record, const uint8_t entry[32]) {
    uint8_t* b = record.bytes;
    b[FindRecord::AttrOffset] = entry[11];
    memcpy(b + FindRecord::StampOffset, entry + 0x16, 4);
    memcpy(b + FindRecord::SizeOffset, entry + 0x1C, 4);
    uint8_t name[ShortNameSize];
    EntryName(entry, name);
    char text[13] = {};
    FormatShortName(name, text);
    memcpy(b + FindRecord::NameOffset, text, sizeof text);
    MakeCountedName(record);
}

void DosFindFirst(const char* pattern, uint8_t attributes, FindRecord& record) {
    // A longer pattern is not cut: the cut one could name another entry.
    if (strlen(pattern) > SearchPatternMax) {
        LastError = PathNotFound;
        return;
    }
    uint8_t drive;
    const char* rest;
    uint16_t error;
    if (!SplitDrive(pattern, drive, rest, error)) {
        LastError = error;
        return;
    }
    if (FolderDrive(drive) != nullptr) {
        FolderFindFirst(drive, rest, attributes, record);
        return;
    }
    ParentPath parent;
    if (!ResolveParent(pattern, parent, error)) {
        LastError = error;
        return;
    }
    uint8_t tmpl[ShortNameSize];
    MakeTemplate(parent.last, parent.lastLength, tmpl);
    const bool wildcard = HasWildcardChars(parent.last, parent.lastLength);
    Continue(record, parent.drive, parent.dir, tmpl, attributes, 0, wildcard ? NoMoreFiles : FileNotFound, true);
}

void DosFindNext(FindRecord& record) {
    const uint8_t* b = record.bytes;
    const uint8_t driveNumber = b[FindRecord::SearchDriveOffset];
    if (driveNumber & RedirectedDrive) {
        FolderFindNext(record);
        return;
    }
    DriveEntry* drive = (driveNumber >= 1 && driveNumber <= DriveLetters) ? FatDrive(driveNumber - 1) : nullptr;
    const uint16_t index = LoadWord(b + FindRecord::EntryIndexOffset);
    if (drive == nullptr || index == NoSlot) {
        LastError = NoMoreFiles;
        return;
    }
    FatVolume& volume = drive->volume;
    const bool fat32 = volume.layout.type == FatType::Fat32;
    const uint32_t cluster = fat32 ? LoadDword(b + FindRecord::DirClusterOffset)
                                   : LoadWord(b + FindRecord::DirClusterOffset);
    // Only a directory this volume can hold continues: cluster 0 is the FAT12/16 root.
    if (!(cluster == 0 && !fat32) && !volume.layout.IsDataCluster(cluster)) {
        LastError = NoMoreFiles;
        return;
    }
    DirRef dir;
    dir.volume = &volume;
    dir.cluster = cluster;
    uint8_t tmpl[ShortNameSize];   // a copy: the state is rewritten from it
    memcpy(tmpl, b + FindRecord::SearchTemplateOffset, ShortNameSize);
    Continue(record, static_cast<uint8_t>(driveNumber - 1), dir, tmpl, b[FindRecord::SearchAttrOffset],
             uint32_t(index) + 1, NoMoreFiles, false);
}
