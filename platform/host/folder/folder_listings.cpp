#include "folder_listings.h"

#include <string.h>

#include "host_errors.h"
#include "platform/dos_errors.h"
#include "platform/host/rules/path_syntax.h"
#include "platform/host/rules/search_rules.h"

namespace {

// The directories that have an id, and the listings kept: a walk's open searches, the lookups
// beside them, and room to spare; older ones are read again when needed.
struct KnownDirectory {
    uint8_t drive = 0;
    const HostFolder* folder = nullptr;
    std::string relative;
};
std::unordered_map<uint32_t, KnownDirectory> Known;
std::unordered_map<std::string, uint32_t> IdOf;  // drive letter byte, then the host path
constexpr size_t KeptMax = 64;
std::unordered_map<uint32_t, FolderListing> Kept;
uint32_t LastId = 0;
uint64_t UseCounter = 0;

uint32_t IdFor(uint8_t drive, const HostFolder& folder, const std::string& relative) {
    const std::string key = std::string(1, static_cast<char>(drive)) + relative;
    const auto found = IdOf.find(key);
    if (found != IdOf.end()) return found->second;
    if (++LastId == 0) ++LastId;
    IdOf.emplace(key, LastId);
    Known[LastId] = KnownDirectory{drive, &folder, relative};
    return LastId;
}

// Reads the directory `id` into its kept listing, making room first.
FolderListing* Read(uint32_t id, const KnownDirectory& dir, uint16_t& error) {
    std::vector<FolderEntry> entries;
    const int result = dir.folder->List(dir.relative, entries);
    if (result < 0) {
        Kept.erase(id);
        error = DosErrorOf(-result, PathNotFound);
        return nullptr;
    }
    if (Kept.size() >= KeptMax && Kept.find(id) == Kept.end()) {
        auto oldest = Kept.begin();
        for (auto k = Kept.begin(); k != Kept.end(); ++k)
            if (k->second.lastUse < oldest->second.lastUse) oldest = k;
        Kept.erase(oldest);
    }
    FolderListing& listing = Kept[id];
    listing.id = id;
    listing.drive = dir.drive;
    listing.folder = dir.folder;
    listing.relative = dir.relative;
    listing.lastUse = ++UseCounter;
    listing.entries = std::move(entries);
    listing.byName.clear();
    listing.byHostName.clear();
    listing.lastFound = FolderListing::NoEntryFound;
    return &listing;
}

}  // namespace

FolderListing* ReadListing(uint8_t drive, const HostFolder& folder, const std::string& relative,
                           uint16_t& error) {
    const uint32_t id = IdFor(drive, folder, relative);
    return Read(id, Known[id], error);
}

FolderListing* KeptListing(uint8_t drive, const HostFolder& folder, const std::string& relative,
                           uint16_t& error) {
    const uint32_t id = IdFor(drive, folder, relative);
    const auto kept = Kept.find(id);
    if (kept == Kept.end()) return Read(id, Known[id], error);
    kept->second.lastUse = ++UseCounter;
    return &kept->second;
}

FolderListing* ListingById(uint32_t id, uint16_t& error) {
    const auto kept = Kept.find(id);
    if (kept != Kept.end()) {
        kept->second.lastUse = ++UseCounter;
        return &kept->second;
    }
    const auto known = Known.find(id);
    if (known == Known.end()) {
        error = NoMoreFiles;
        return nullptr;
    }
    return Read(id, known->second, error);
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
            uint8_t name[ShortNameSize];
            EntryName(listing.entries[i].dirEntry, name);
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
    // LastId goes on counting, so that a record left from before never finds a new directory.
    Kept.clear();
    Known.clear();
    IdOf.clear();
    UseCounter = 0;
}
