// Searches on a host folder drive. The state lives in the record's bytes 00h-14h: the drive with
// bit 7 (a redirected drive), the template and the mask as on FAT volumes, the match's position
// in the sorted listing (low word at 0Dh as entryIndex, high word at 0Fh, where a FAT search keeps
// its directory cluster), and at 11h the id of the directory's listing. Find-next resumes after
// that position in the kept listing, or in the directory read again when its listing was dropped.
#include <string.h>

#include "folder_listings.h"
#include "folder_path.h"
#include "folder_services.h"
#include "platform/dos_errors.h"
#include "platform/host/rules/find_record_match.h"
#include "platform/host/rules/search_rules.h"

namespace {

constexpr size_t ListingIdOffset = 0x11;
constexpr uint32_t NoListing = 0;  // a search that has ended: find-next gives 18

void StoreState(FindRecord& record, uint8_t drive, const uint8_t tmpl[ShortNameSize], uint8_t mask,
                uint32_t position, uint32_t listingId) {
    StoreSearchState(record, static_cast<uint8_t>((drive + 1) | RedirectedDrive), tmpl, mask);
    uint8_t* b = record.bytes;
    StoreWord(b + FindRecord::EntryIndexOffset, static_cast<uint16_t>(position));
    StoreWord(b + FindRecord::DirClusterOffset, static_cast<uint16_t>(position >> 16));
    StoreDword(b + ListingIdOffset, listingId);
}

void Continue(FindRecord& record, uint8_t drive, FolderListing& listing, const uint8_t tmpl[ShortNameSize],
              uint8_t mask, size_t start, uint16_t noMatchError) {
    for (size_t i = start; i < listing.entries.size(); ++i) {
        const uint8_t* entry = listing.entries[i].dirEntry;
        const SlotVerdict verdict = JudgeSlot(entry, tmpl, mask);
        if (verdict == SlotVerdict::End) break;
        if (verdict == SlotVerdict::Pass) continue;
        StoreState(record, drive, tmpl, mask, static_cast<uint32_t>(i), listing.id);
        StoreMatch(record, entry);
        listing.lastFound = static_cast<uint32_t>(i);
        LastError = 0;
        return;
    }
    StoreState(record, drive, tmpl, mask, 0, NoListing);
    LastError = noMatchError;
}

// Where the search goes on: after the entry it reported last, at `position` in its listing. A
// listing read again after the folder changed may hold that entry elsewhere, or not at all (then
// the search goes on from the same position).
size_t ResumeAfter(const FolderListing& listing, const FindRecord& record, uint32_t position) {
    auto reported = [&record](const FolderEntry& entry) {
        FindRecord probe;
        StoreMatch(probe, entry.dirEntry);
        return probe.nameLength() == record.nameLength() &&
               memcmp(probe.nameChars(), record.nameChars(), record.nameLength()) == 0;
    };
    if (position < listing.entries.size() && reported(listing.entries[position])) return size_t(position) + 1;
    for (size_t i = 0; i < listing.entries.size(); ++i)
        if (reported(listing.entries[i])) return i + 1;
    return size_t(position) + 1;
}

}  // namespace

void FolderFindFirst(const FolderDriveRef& at, const char* rest, uint8_t attributes, FindRecord& record) {
    const uint8_t drive = at.drive;
    FolderParent parent;
    uint16_t error;
    if (!ResolveFolderParent(at, rest, parent, error)) {
        LastError = error;
        return;
    }
    uint8_t tmpl[ShortNameSize];
    MakeTemplate(parent.last, parent.lastLength, tmpl);
    FolderListing* listing = ReadListing(drive, at.folder, parent.relative, error);
    if (listing == nullptr) {
        StoreState(record, drive, tmpl, attributes, 0, NoListing);
        LastError = error;
        return;
    }
    const bool wildcard = HasWildcardChars(parent.last, parent.lastLength);
    Continue(record, drive, *listing, tmpl, attributes, 0, wildcard ? NoMoreFiles : FileNotFound);
}

void FolderFindNext(FindRecord& record) {
    const uint8_t* b = record.bytes;
    const uint8_t drive = static_cast<uint8_t>((b[FindRecord::SearchDriveOffset] & ~RedirectedDrive) - 1);
    const uint32_t id = LoadDword(b + ListingIdOffset);
    if (id == NoListing) {
        LastError = NoMoreFiles;
        return;
    }
    uint16_t error = NoMoreFiles;
    FolderListing* listing = ListingById(id, error);
    if (listing == nullptr || listing->drive != drive) {
        LastError = listing == nullptr ? error : NoMoreFiles;
        return;
    }
    const uint32_t position = LoadWord(b + FindRecord::EntryIndexOffset) |
                              (uint32_t(LoadWord(b + FindRecord::DirClusterOffset)) << 16);
    const size_t next = ResumeAfter(*listing, record, position);
    uint8_t tmpl[ShortNameSize];  // a copy: the state is rewritten from it
    memcpy(tmpl, b + FindRecord::SearchTemplateOffset, ShortNameSize);
    Continue(record, drive, *listing, tmpl, b[FindRecord::SearchAttrOffset], next, NoMoreFiles);
}
