// The scan at the heart of every search on a FAT volume: from a slot index onwards, the next entry
// whose name fits an 11-byte template and whose attributes the search mask admits.
#pragma once
#include <stdint.h>

#include "directory.h"
#include <string>

#include "platform/host/rules/dos_names.h"
#include "platform/host/rules/long_names.h"
#include "platform/host/rules/search_rules.h"

enum class ScanResult { Found, NoMore, Failed };

// The directory's slots from `start`: the first entry that the mask admits and that fits the
// pattern by its 8.3 name or by its long name. Found: `index` and the 32 bytes of `entry`
// describe the match. Failed: `code` is the critical-error code.
ScanResult ScanDirectory(const DirRef& dir, uint32_t start, const NamePattern& pattern, uint8_t mask,
                         uint32_t& index, uint8_t entry[32], uint8_t& code);

// Where a scan went through all 65,536 slots without an end: NoMore, or Failed (DamagedVolumeCode)
// where the directory goes on past them with entries that no search can reach (a note says so on
// standard error, once per directory).
ScanResult PastLastSlot(const DirRef& dir, uint8_t& code);

// The long name of the entry at slot `index` (its 32 bytes in `entry`), read from the slots
// before it; false when it has none, or none that is sound.
bool EntryLongName(const DirRef& dir, uint32_t index, const uint8_t entry[32], std::u32string& name);
// As UTF-8, from the entry's slot as ReadDirSlotInBlock just read it (`inBlock`, its place there
// as `preceding`): the slots before it in its block are taken from there.
bool EntryLongName(const DirRef& dir, uint32_t index, const uint8_t entry[32], const uint8_t* inBlock,
                   uint32_t preceding, LongNameUtf8& name);

// An entry that fits: the one at the slot of the last match in `dir` (of any scan) when it fits,
// else the first from slot 0. An open or a path that follows the search which found its name (a
// wildcard's matches stamped one by one, a directory's listing) then reads one slot instead of
// scanning everything before it, which made stamping a directory's files quadratic in their
// number. Only a damaged directory holds one name twice; there the lookup takes the copy that
// the search has just reported.
ScanResult LookUpEntry(const DirRef& dir, const NamePattern& pattern, uint8_t mask, uint32_t& index,
                       uint8_t entry[32], uint8_t& code);
// Remembers slot `index` of `dir` as its last match (one that a lookup found another way).
void RememberMatch(const DirRef& dir, uint32_t index);
// Only the remembered slot: true when it fits.
bool RememberedEntry(const DirRef& dir, const NamePattern& pattern, uint8_t mask, uint32_t& index,
                     uint8_t entry[32]);
// Forgets the remembered slots (between in-process test runs).
void ForgetLastMatch();
