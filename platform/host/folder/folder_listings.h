// Listings of host folders, read once and kept in a small table, so that a search steps through
// the sorted entries without reading the folder again and a name is looked up in constant time.
// A search refers to its listing by id from the reserved bytes of its FindRecord; as with the
// search handles of a network redirector, the oldest listing makes room for a new one, and a
// find-next whose listing is gone ends with "no more files".
#pragma once
#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "folder_access.h"
#include "platform/host/rules/dos_names.h"
#include "platform/host/rules/long_names.h"

struct FolderListing {
    uint32_t id = 0;       // 0: the slot is free
    uint8_t drive = 0;     // 0 = A
    std::string relative;  // host path below the folder, "" = its root
    uint64_t lastUse = 0;
    std::vector<FolderEntry> entries;
    std::unordered_map<std::string, uint32_t> byName;      // 11-byte name -> position, on demand
    std::unordered_map<std::string, uint32_t> byHostName;  // host name -> position, on demand
    NamePattern pattern;                                   // the search's, when the listing was read for one
    bool single = false;                                   // the search named one entry: find-next ends it
    static constexpr uint32_t NoEntryFound = 0xFFFFFFFF;
    uint32_t lastFound =
        NoEntryFound;  // the entry a search reported last: an open that follows it looks there first
};

// A fresh listing of the directory (as each search begins, so that stamps are current). Null
// with the DOS error when the folder cannot be read: 3 when it is gone, 5 when access is denied.
FolderListing* ReadListing(uint8_t drive, const HostFolder& folder, const std::string& relative,
                           uint16_t& error);
// The newest listing of the directory when one is kept, else a fresh one: for the lookups of
// paths and opens, which need names, not stamps.
FolderListing* KeptListing(uint8_t drive, const HostFolder& folder, const std::string& relative,
                           uint16_t& error);
// The listing of a search, or null when it has been dropped.
FolderListing* ListingById(uint32_t id);
// The one entry a name without wildcards names, when the mask admits it: the entry the last
// search reported, if it fits; else the entry of exactly that host name; else the one with that
// 8.3 name; else the first whose host name fits it case-insensitively.
const FolderEntry* LookupEntry(FolderListing& listing, const NamePattern& pattern, uint8_t mask);
// Whether the entry fits the pattern by its 8.3 name or its host name, and the mask admits it.
bool EntryFits(const FolderEntry& entry, const NamePattern& pattern, uint8_t mask);

// Drops every listing (between in-process test runs).
void ForgetListings();
