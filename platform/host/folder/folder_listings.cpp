#include "folder_listings.h"

#include <string.h>

#include "host_errors.h"
#include "platform/host/rules/path_syntax.h"
#include "platform/host/rules/search_rules.h"

namespace {

constexpr int ListingSlots = 16;
FolderListing Listings[ListingSlots];
uint32_t LastId = 0;
uint64_t UseCounter = 0;

FolderListing& Victim() {
    FolderListing* victim = &Listings[0];
    for (FolderListing& listing : Listings) {
        if (listing.id == 0) return listing;
        if (listing.lastUse < victim->lastUse) victim = &listing;
    }
    return *victim;
}

}  // namespace

FolderListing* ReadListing(uint8_t drive, const HostFolder& folder, const std::string& relative,
                           uint16_t& error) {
    FolderListing& listing = Victim();
    listing.id = 0;
    listing.byName.clear();
    listing.byHostName.clear();
    listing.pattern = NamePattern();
    listing.single = false;
    listing.lastFound = FolderListing::NoEntryFound;
    const int result = folder.List(relative, listing.entries);
    if (result < 0) {
        listing.entries.clear();
        error = DosErrorOf(-result, PathNotFound);
        return nullptr;
    }
    if (++LastId == 0) ++LastId;
    listing.id = LastId;
    listing.drive = drive;
    listing.relative = relative;
    listing.lastUse = ++UseCounter;
    return &listing;
}

FolderListing* KeptListing(uint8_t drive, const HostFolder& folder, const std::string& relative,
                           uint16_t& error) {
    FolderListing* newest = nullptr;
    for (FolderListing& listing : Listings) {
        if (listing.id != 0 && listing.drive == drive && listing.relative == relative &&
            (newest == nullptr || listing.id > newest->id)) {
            newest = &listing;
        }
    }
    if (newest == nullptr) return ReadListing(drive, folder, relative, error);
    newest->lastUse = ++UseCounter;
    return newest;
}

FolderListing* ListingById(uint32_t id) {
    if (id == 0) return nullptr;
    for (FolderListing& listing : Listings) {
        if (listing.id == id) {
            listing.lastUse = ++UseCounter;
            return &listing;
        }
    }
    return nullptr;
}

bool EntryFits(const FolderEntry& entry, const NamePattern& pattern, uint8_t mask) {
    if (!AdmitsSlot(entry.dirEntry, mask)) return false;
    return ShortNameFits(pattern, entry.dirEntry) || FitsByLongName(pattern, entry.longName);
}

const FolderEntry* LookupEntry(FolderListing& listing, const NamePattern& pattern, uint8_t mask) {
    const auto admitted = [mask](const FolderEntry& entry) {
        return AdmitsSlot(entry.dirEntry, mask) ? &entry : nullptr;
    };
    const std::string typed = ToUtf8(pattern.text);
    if (listing.lastFound < listing.entries.size()) {
        // Only an exact fit: a case-insensitive one could be the twin of the entry named.
        const FolderEntry& last = listing.entries[listing.lastFound];
        if (ShortNameFits(pattern, last.dirEntry) || (!typed.empty() && last.hostName == typed))
            return admitted(last);
    }
    if (!typed.empty()) {
        if (listing.byHostName.empty()) {
            listing.byHostName.reserve(listing.entries.size());
            for (uint32_t i = 0; i < listing.entries.size(); ++i)
                listing.byHostName.emplace(listing.entries[i].hostName, i);
        }
        const auto found = listing.byHostName.find(typed);
        if (found != listing.byHostName.end()) return admitted(listing.entries[found->second]);
    }
    if (listing.byName.empty()) {
        listing.byName.reserve(listing.entries.size());
        for (uint32_t i = 0; i < listing.entries.size(); ++i) {
            const uint8_t* name = listing.entries[i].dirEntry;
            listing.byName.emplace(std::string(reinterpret_cast<const char*>(name), ShortNameSize), i);
        }
    }
    const auto found =
        listing.byName.find(std::string(reinterpret_cast<const char*>(pattern.tmpl), ShortNameSize));
    if (found != listing.byName.end()) return admitted(listing.entries[found->second]);
    if (pattern.text.empty()) return nullptr;
    for (const FolderEntry& entry : listing.entries)
        if (FitsByLongName(pattern, entry.longName) && AdmitsSlot(entry.dirEntry, mask)) return &entry;
    return nullptr;
}

void ForgetListings() {
    // LastId goes on counting, so that a record left from before never finds a new listing.
    for (FolderListing& listing : Listings) listing = FolderListing();
    UseCounter = 0;
}
