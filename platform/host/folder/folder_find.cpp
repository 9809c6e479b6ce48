// Searches on a host folder drive: an entry matches by its 8.3 name or by its host name, the long
// name; a name without wildcards names one entry (LookupEntry). The state lives in the record's
// bytes 00h-14h: the drive with bit 7 (a redirected drive), at 01h the number under which the
// search's pattern is kept (KeepPattern), the mask as on FAT volumes, the match's position
// in the sorted listing (low word at 0Dh as entryIndex, high word at 0Fh, where a FAT search keeps
// its directory cluster), and at 11h the id of the directory's listing. Find-next resumes after
// that position in the kept listing, or in the directory read again when its listing was dropped.
#include <string.h>

#include "folder_listings.h"
#include "folder_path.h"
#include "folder_services.h"
#include "platform/dos_errors.h"
#include "platform/host/process/typed_names.h"
#include "platform/host/rules/find_record_match.h"
#include "platform/host/rules/search_rules.h"

namespace {

constexpr size_t ListingIdOffset = 0x11;
constexpr uint32_t NoListing = 0;  // a search that has ended: find-next gives 18

constexpr size_t PatternIdOffset = FindRecord::SearchTemplateOffset;

void StoreState(FindRecord& record, uint8_t drive, const NamePattern& pattern, uint8_t mask,
                uint32_t position, uint32_t listingId) {
    StoreSearchState(record, static_cast<uint8_t>((drive + 1) | RedirectedDrive), pattern.tmpl, mask);
    uint8_t* b = record.bytes;
    StoreWord(b + PatternIdOffset, KeepPattern(pattern));
    StoreWord(b + FindRecord::EntryIndexOffset, static_cast<uint16_t>(position));
    StoreWord(b + FindRecord::DirClusterOffset, static_cast<uint16_t>(position >> 16));
    StoreDword(b + ListingIdOffset, listingId);
}

void Found(FindRecord& record, uint8_t drive, FolderListing& listing, const NamePattern& pattern,
           uint8_t mask, size_t i) {
    StoreState(record, drive, pattern, mask, static_cast<uint32_t>(i), listing.id);
    StoreMatch(record, listing.entries[i].dirEntry);
    listing.lastFound = static_cast<uint32_t>(i);
    LastError = 0;
}

// A name without wildcards names one entry: its search ends after it.
void Continue(FindRecord& record, uint8_t drive, FolderListing& listing, const NamePattern& pattern,
              uint8_t mask, size_t start, uint16_t noMatchError) {
    if (pattern.wildcard) {
        for (size_t i = start; i < listing.entries.size(); ++i) {
            if (!EntryFits(listing.entries[i], pattern, mask)) continue;
            Found(record, drive, listing, pattern, mask, i);
            return;
        }
    }
    StoreState(record, drive, pattern, mask, 0, NoListing);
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
    NamePattern pattern;
    MakeNamePattern(parent.last, parent.lastLength, TypedText(parent.last, parent.lastLength), pattern);
    FolderListing* listing = ReadListing(drive, at.folder, parent.relative, error);
    if (listing == nullptr) {
        StoreState(record, drive, pattern, attributes, 0, NoListing);
        LastError = error;
        return;
    }
    if (!pattern.wildcard) {
        // Of two host names that differ only in case, the one typed.
        const FolderEntry* entry = LookupEntry(*listing, pattern, attributes);
        if (entry != nullptr) {
            Found(record, drive, *listing, pattern, attributes,
                  static_cast<size_t>(entry - listing->entries.data()));
            return;
        }
    }
    Continue(record, drive, *listing, pattern, attributes, 0, pattern.wildcard ? NoMoreFiles : FileNotFound);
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
    NamePattern pattern;  // a copy: the state is rewritten from it
    if (!KeptPattern(LoadWord(b + PatternIdOffset), pattern)) {
        LastError = NoMoreFiles;
        return;
    }
    Continue(record, drive, *listing, pattern, b[FindRecord::SearchAttrOffset], next, NoMoreFiles);
}

const FolderEntry* FolderFoundEntry(const FindRecord& record, const FolderListing*& where) {
    const uint8_t* b = record.bytes;
    uint16_t error = 0;
    const uint32_t id = LoadDword(b + ListingIdOffset);
    FolderListing* listing = id == NoListing ? nullptr : ListingById(id, error);
    if (listing == nullptr) return nullptr;
    const uint32_t position = LoadWord(b + FindRecord::EntryIndexOffset) |
                              (uint32_t(LoadWord(b + FindRecord::DirClusterOffset)) << 16);
    const size_t at = ResumeAfter(*listing, record, position) - 1;
    if (at >= listing->entries.size()) return nullptr;
    where = listing;
    return &listing->entries[at];
}

bool FolderFoundByWildcard(const FindRecord& record) {
    NamePattern pattern;
    return KeptPattern(LoadWord(record.bytes + PatternIdOffset), pattern) && pattern.wildcard;
}

bool FolderFoundName(const FindRecord& record, std::string& name) {
    const FolderListing* where;
    const FolderEntry* found = FolderFoundEntry(record, where);
    if (found == nullptr) return false;
    const FolderEntry& entry = *found;
    if (entry.longName.empty() || entry.hostName == "." || entry.hostName == "..") return false;
    if (entry.shortName.size() != record.nameLength() ||
        memcmp(entry.shortName.data(), record.nameChars(), entry.shortName.size()) != 0)
        return false;
    name = entry.hostName;
    return true;
}
