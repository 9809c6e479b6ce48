// Searches on a FAT volume as the DOS box of Windows 9x does them: an entry matches by its 8.3
// name (MS-DOS's rule) or by its long name. The search state lives in the record's bytes 00h-14h
// alone: the drive, the template, the mask, the matched slot's index, the directory's first
// cluster and, at 13h, the number under which the typed pattern is kept for its long names.
// Find-next resumes at the slot after the last match, so a step costs the same however far into
// the directory it is.
#include "fat_find.h"

#include <string.h>

#include "directory_scan.h"
#include "fat_path.h"
#include "name_index.h"
#include "platform/dos_errors.h"
#include "platform/host/process/cp437.h"
#include "platform/host/process/typed_names.h"
#include "platform/host/rules/find_record_match.h"

namespace {

constexpr uint16_t NoSlot = 0xFFFF;  // index of a search that found nothing: next gives 18
constexpr size_t PatternIdOffset = 0x13;

void StoreState(FindRecord& record, uint8_t drive, const NamePattern& pattern, uint8_t mask, uint16_t index,
                const DirRef& dir) {
    StoreSearchState(record, static_cast<uint8_t>(drive + 1), pattern.tmpl, mask);
    uint8_t* b = record.bytes;
    StoreWord(b + PatternIdOffset, KeepPattern(pattern));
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
void Continue(FindRecord& record, uint8_t drive, const DirRef& dir, const NamePattern& tmpl, uint8_t mask,
              uint32_t start, uint16_t noMatchError, bool first) {
    uint32_t index = 0;
    uint8_t entry[32];
    uint8_t code = 0;
    // A name typed whole, one of many in this directory: its entry (or that there is no other)
    // by the directory's index; otherwise, or where the index cannot tell, by a scan.
    ScanResult result;
    switch (IsPlainName(tmpl) ? IndexedLookup(dir, tmpl, mask, start, index, entry) : IndexAnswer::Unknown) {
        case IndexAnswer::Found:
            RememberMatch(dir, index);
            result = ScanResult::Found;
            break;
        case IndexAnswer::NoMore: result = ScanResult::NoMore; break;
        default: result = ScanDirectory(dir, start, tmpl, mask, index, entry, code); break;
    }
    switch (result) {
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

// "." alone, as a bare drive ("C:") is searched, is the current directory itself, "SUB\." is SUB
// and "SUB\KID\.." is SUB: the DOS kernels find it as its own entry in its parent, so that it is
// stamped as its name would be; the root, which has no entry, is not found.
void FindCurrentDirectory(uint8_t drive, const DirRef& current, uint8_t attributes, FindRecord& record) {
    NamePattern pattern;
    MakeNamePattern(".", 1, TypedText(".", 1), pattern);
    StoreState(record, drive, pattern, attributes, NoSlot, current);
    LastError = FileNotFound;
    DirRef parent;
    uint16_t error = 0;
    if (current.cluster == RootDirectory(*current.volume).cluster) return;
    if (!ResolveDirectory(current, "..", parent, error)) {
        LastError = error;
        return;
    }
    for (uint32_t index = 0; index < MaxDirSlots; ++index) {
        const uint8_t* slot = nullptr;
        uint8_t code = 0;
        const SlotRead read = ReadDirSlot(parent, index, slot, code);
        if (read == SlotRead::Failed) LastError = static_cast<uint16_t>(CriticalErrorBase + code);
        if (read != SlotRead::Ok || slot[0] == 0) return;
        const uint8_t attr = slot[DirEntry::AttrOffset];
        if (slot[0] == 0xE5 || slot[0] == '.' || attr == AttrLongName || !(attr & AttrDirectory) ||
            EntryCluster(*parent.volume, slot) != current.cluster) {
            continue;
        }
        // Searched by its own name from its own slot: the match is that entry.
        uint8_t name11[ShortNameSize];
        EntryName(slot, name11);
        char name[13];
        const size_t length = FormatShortName(name11, name);
        MakeNamePattern(name, length, TypedText(name, length), pattern);
        Continue(record, drive, parent, pattern, attributes, index, FileNotFound, true);
        if (LastError == 0 && LoadWord(record.bytes + FindRecord::EntryIndexOffset) != index) {
            StoreState(record, drive, pattern, attributes, NoSlot, parent);
            LastError = FileNotFound;
        }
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
    // "." as the last component ("SUB\." as much as "." alone) is the directory before it, ".."
    // that directory's parent ("SUB\KID\.." is SUB).
    const bool dot = parent.lastLength == 1 && parent.last[0] == '.';
    const bool dotDot = parent.lastLength == 2 && parent.last[0] == '.' && parent.last[1] == '.';
    if (dot || dotDot) {
        DirRef dir = parent.dir;
        if (dotDot && !ResolveDirectory(parent.dir, "..", dir, error)) {
            LastError = error;
            return;
        }
        FindCurrentDirectory(drive, dir, attributes, record);
        return;
    }
    NamePattern pattern;
    MakeNamePattern(parent.last, parent.lastLength, TypedText(parent.last, parent.lastLength), pattern);
    Continue(record, drive, parent.dir, pattern, attributes, 0, pattern.wildcard ? NoMoreFiles : FileNotFound,
             true);
}

void FatFindNext(FatVolume& volume, uint8_t drive, FindRecord& record) {
    const uint8_t* b = record.bytes;
    const uint16_t index = LoadWord(b + FindRecord::EntryIndexOffset);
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
    if (index == NoSlot) {
        // A match in the last reachable slot (65535) leaves the same index as an ended search:
        // where the directory goes on past it, the search fails as its scan would.
        uint8_t code = 0;
        LastError = PastLastSlot(dir, code) == ScanResult::Failed
                        ? static_cast<uint16_t>(CriticalErrorBase + code)
                        : NoMoreFiles;
        return;
    }
    NamePattern pattern;  // a copy: the state is rewritten from it
    memcpy(pattern.tmpl, b + FindRecord::SearchTemplateOffset, ShortNameSize);
    NamePattern kept;
    if (KeptPattern(LoadWord(b + PatternIdOffset), kept)) pattern.text = kept.text;
    Continue(record, drive, dir, pattern, b[FindRecord::SearchAttrOffset], uint32_t(index) + 1, NoMoreFiles,
             false);
}

bool FatFoundLongName(FatVolume& volume, const FindRecord& record, LongNameUtf8& name) {
    const uint8_t* b = record.bytes;
    const uint16_t index = LoadWord(b + FindRecord::EntryIndexOffset);
    if (index == NoSlot) return false;
    const bool fat32 = volume.layout.type == FatType::Fat32;
    DirRef dir;
    dir.volume = &volume;
    dir.cluster =
        fat32 ? LoadDword(b + FindRecord::DirClusterOffset) : LoadWord(b + FindRecord::DirClusterOffset);
    if (!(dir.cluster == 0 && !fat32) && !volume.layout.IsDataCluster(dir.cluster)) return false;
    const uint8_t* slot = nullptr;
    uint32_t preceding = 0;
    uint8_t code = 0;
    if (ReadDirSlotInBlock(dir, index, slot, preceding, code) != SlotRead::Ok) return false;
    uint8_t entry[32];
    memcpy(entry, slot, sizeof entry);
    uint8_t name11[ShortNameSize];
    EntryName(entry, name11);
    char shortName[13];
    const size_t length = FormatShortName(name11, shortName);
    if (length != record.nameLength() || memcmp(shortName, record.nameChars(), length) != 0) return false;
    if (EntryLongName(dir, index, entry, slot, preceding, name)) return true;
    // No long name: a name kept in lower case by its flags is shown as those systems show it.
    char lower[13];
    if (!FormatCaseFlaggedName(entry, name11, lower)) return false;
    name.length = 0;
    for (size_t i = 0; lower[i] != 0; ++i)
        name.length += EncodeUtf8(Cp437ToUnicode(static_cast<uint8_t>(lower[i])), name.text + name.length);
    return true;
}
