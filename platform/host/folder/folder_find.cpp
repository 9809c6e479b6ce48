// Searches on a host folder drive: an entry matches by its 8.3 name or by its host name, the
// long name; a name without wildcards names one entry (LookupEntry). The state lives in the record's bytes 00h-14h: the drive with
// bit 7 (a redirected drive), the template and the mask as on FAT volumes, the match's position
// in the sorted listing (low word at 0Dh as entryIndex, high word at 0Fh, where a FAT search keeps
// its directory cluster), and at 11h the id of the kept listing. Find-next resumes after that
// position in the listing, without reading the folder again.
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

void StoreState(FindRecord& record, uint8_t drive, const uint8_t tmpl[ShortNameSize], uint8_t mask,
                uint32_t position, uint32_t listingId) {
    StoreSearchState(record, static_cast<uint8_t>((drive + 1) | RedirectedDrive), tmpl, mask);
    uint8_t* b = record.bytes;
    StoreWord(b + FindRecord::EntryIndexOffset, static_cast<uint16_t>(position));
    StoreWord(b + FindRecord::DirClusterOffset, static_cast<uint16_t>(position >> 16));
    StoreDword(b + ListingIdOffset, listingId);
}

void Found(FindRecord& record, uint8_t drive, FolderListing& listing, uint8_t mask, size_t i) {
    StoreState(record, drive, listing.pattern.tmpl, mask, static_cast<uint32_t>(i), listing.id);
    StoreMatch(record, listing.entries[i].dirEntry);
    listing.lastFound = static_cast<uint32_t>(i);
    LastError = 0;
}

void Continue(FindRecord& record, uint8_t drive, FolderListing& listing, uint8_t mask, size_t start,
              uint16_t noMatchError) {
    if (!listing.single) {
        for (size_t i = start; i < listing.entries.size(); ++i) {
            if (!EntryFits(listing.entries[i], listing.pattern, mask)) continue;
            Found(record, drive, listing, mask, i);
            return;
        }
    }
    StoreState(record, drive, listing.pattern.tmpl, mask, 0, NoListing);
    LastError = noMatchError;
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
        StoreState(record, drive, pattern.tmpl, attributes, 0, NoListing);
        LastError = error;
        return;
    }
    listing->pattern = pattern;
    if (!pattern.wildcard) {
        // The entry that the name names, and no other: of two host names that differ only in
        // case, the one typed.
        listing->single = true;
        const FolderEntry* entry = LookupEntry(*listing, pattern, attributes);
        if (entry != nullptr) {
            Found(record, drive, *listing, attributes, static_cast<size_t>(entry - listing->entries.data()));
            return;
        }
    }
    Continue(record, drive, *listing, attributes, 0, pattern.wildcard ? NoMoreFiles : FileNotFound);
}

void FolderFindNext(FindRecord& record) {
    const uint8_t* b = record.bytes;
    const uint8_t drive = static_cast<uint8_t>((b[FindRecord::SearchDriveOffset] & ~RedirectedDrive) - 1);
    FolderListing* listing = ListingById(LoadDword(b + ListingIdOffset));
    if (listing == nullptr || listing->drive != drive) {
        LastError = NoMoreFiles;
        return;
    }
    const uint32_t position = LoadWord(b + FindRecord::EntryIndexOffset) |
                              (uint32_t(LoadWord(b + FindRecord::DirClusterOffset)) << 16);
    Continue(record, drive, *listing, b[FindRecord::SearchAttrOffset], size_t(position) + 1, NoMoreFiles);
}

bool FolderFoundName(const FindRecord& record, std::string& name) {
    const uint8_t* b = record.bytes;
    FolderListing* listing = ListingById(LoadDword(b + ListingIdOffset));
    if (listing == nullptr) return false;
    const uint32_t position = LoadWord(b + FindRecord::EntryIndexOffset) |
                              (uint32_t(LoadWord(b + FindRecord::DirClusterOffset)) << 16);
    if (position >= listing->entries.size()) return false;
    const FolderEntry& entry = listing->entries[position];
    if (entry.longName.empty() || entry.hostName == "." || entry.hostName == "..") return false;
    if (entry.shortName.size() != record.nameLength() ||
        memcmp(entry.shortName.data(), record.nameChars(), entry.shortName.size()) != 0)
        return false;
    name = entry.hostName;
    return true;
}
