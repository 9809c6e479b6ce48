// Listings of host folders, read as each search begins and kept, so that a search steps through
// the sorted entries without reading the folder again and a name is looked up in constant time.
// Each directory gets an id for the run, which a search keeps in the reserved bytes of its
// FindRecord. A few listings are kept at a time; a search whose listing has made room for newer
// ones reads its directory again when it goes on, so no depth of a tree and no number of searches
// open at once ends a search early.
#pragma once
#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "folder_access.h"
#include "platform/host/rules/dos_names.h"
#include "platform/host/rules/long_names.h"

struct FolderListing {
    uint32_t id = 0;    // the directory's id
    uint8_t drive = 0;  // 0 = A
    const HostFolder* folder = nullptr;
    std::string relative;  // host path below the folder, "" = its root
    uint64_t lastUse = 0;
    std::vector<FolderEntry> entries;
    std::unordered_map<std::string, uint32_t> byName;      // 11-byte name -> position, on demand
    std::unordered_map<std::string, uint32_t> byHostName;  // host name -> position, on demand
    static constexpr uint32_t NoEntryFound = 0xFFFFFFFF;
    uint32_t lastFound =
        NoEntryFound;  // the entry a search reported last: an open that follows it looks there first
};

// A fresh listing of the directory (as each search begins, so that stamps are current), in place
// of the one kept. Null with the DOS error when the folder cannot be read: 3 when it is gone, 5
// when access is denied.
FolderListing* ReadListing(uint8_t drive, const HostFolder& folder, const std::string& relative,
                           uint16_t& error);
// The kept listing of the directory, else a fresh one: for the lookups of paths and opens, which
// need names, not stamps.
FolderListing* KeptListing(uint8_t drive, const HostFolder& folder, const std::string& relative,
                           uint16_t& error);
// The listing of the directory whose id a search keeps: the kept one, or read again. Null with
// 18 for an id this run never gave, or with the DOS error of a directory that can no longer be
// read.
FolderListing* ListingById(uint32_t id, uint16_t& error);
// The one entry a name without wildcards names, when the mask admits it: the entry the last
// search reported, if it fits exactly; else the entry of exactly that host name; else the one
// with that 8.3 name; else the first whose host name fits it case-insensitively.
const FolderEntry* LookupEntry(FolderListing& listing, const NamePattern& pattern, uint8_t mask);
// Whether the entry fits the pattern by its 8.3 name or its host name, and the mask admits it.
bool EntryFits(const FolderEntry& entry, const NamePattern& pattern, uint8_t mask);

// Drops every listing and id (between in-process test runs).
void ForgetListings();
