#include "name_index.h"

#include <stdint.h>
#include <string.h>

#include <string>
#include <unordered_map>

#include "directory_scan.h"
#include "platform/host/rules/search_rules.h"

namespace {

// The first slot that holds a name, and whether another holds it too.
struct Held {
    uint32_t slot = 0;
    bool twice = false;
};

// A directory's names: each 8.3 name (its 11 bytes) and each long name (folded to upper case).
struct NameIndex {
    const FatVolume* volume = nullptr;
    uint32_t cluster = 0;
    uint32_t plainLookups = 0;  // the index is built at the third
    bool built = false;
    bool usable = false;  // read whole: no failed read, no slots past the reachable ones
    uint64_t lastUse = 0;
    std::unordered_map<std::string, Held> shortNames;
    std::unordered_map<std::u32string, Held> longNames;
};

// A target's directory, a walk's and a path's: a few at a time, the least used making room.
constexpr int IndexSlots = 4;
NameIndex Indexes[IndexSlots];
uint64_t UseCounter = 0;

std::u32string Folded(const std::u32string& text) {
    std::u32string out(text);
    for (char32_t& c : out) c = FoldCase(c);
    return out;
}

NameIndex& IndexFor(const DirRef& dir) {
    NameIndex* victim = &Indexes[0];
    for (NameIndex& index : Indexes) {
        if (index.volume == dir.volume && index.cluster == dir.cluster) {
            index.lastUse = ++UseCounter;
            return index;
        }
        if (index.lastUse < victim->lastUse) victim = &index;
    }
    *victim = NameIndex();
    victim->volume = dir.volume;
    victim->cluster = dir.cluster;
    victim->lastUse = ++UseCounter;
    return *victim;
}

template <typename Key>
void Note(std::unordered_map<Key, Held>& names, Key&& key, uint32_t slot) {
    const auto added = names.emplace(std::move(key), Held{slot, false});
    if (!added.second) added.first->second.twice = true;
}

// Reads every slot up to the directory's end once. False when a read fails: no index then.
bool Build(const DirRef& dir, NameIndex& index) {
    const uint8_t* block = nullptr;
    uint32_t blockFirst = 0, blockSlots = 0;
    std::u32string longName;
    for (uint32_t i = 0; i < MaxDirSlots; ++i) {
        uint8_t code = 0;
        if (i - blockFirst >= blockSlots) {
            uint32_t place;
            const SlotRead read = ReadDirSlotInBlock(dir, i, block, place, code);
            if (read == SlotRead::End) break;
            if (read == SlotRead::Failed) return false;
            blockFirst = i;
            blockSlots = SlotsPerBlock - place;
        }
        const uint8_t* slot = block + (i - blockFirst) * 32;
        if (slot[0] == DirEntry::EndMark) break;
        if (!AdmitsSlot(slot, AttrAllEntries)) continue;
        uint8_t entry[32];
        memcpy(entry, slot, sizeof entry);
        uint8_t name[ShortNameSize];
        EntryName(entry, name);
        Note(index.shortNames, std::string(reinterpret_cast<const char*>(name), ShortNameSize), i);
        // The long name's slots before it may lie in the block before: reading them may take this
        // block's place in the cache, so it is read again for the next slot.
        if (EntryLongName(dir, i, entry, longName)) {
            Note(index.longNames, Folded(longName), i);
            blockSlots = 0;
        }
    }
    return true;
}

// Whether slot `at` holds, as read now, an entry that fits and that the mask admits.
bool FitsNow(const DirRef& dir, uint32_t at, const NamePattern& pattern, uint8_t mask, uint8_t entry[32]) {
    const uint8_t* slot = nullptr;
    uint8_t code = 0;
    if (ReadDirSlot(dir, at, slot, code) != SlotRead::Ok || !AdmitsSlot(slot, mask)) return false;
    memcpy(entry, slot, 32);
    if (ShortNameFits(pattern, entry)) return true;
    std::u32string longName;
    return EntryLongName(dir, at, entry, longName) && FitsByLongName(pattern, longName);
}

}  // namespace

bool IsPlainName(const NamePattern& pattern) {
    if (pattern.wildcard || pattern.text.empty()) return false;
    for (uint8_t c : pattern.tmpl)
        if (c == '?') return false;
    return true;
}

IndexAnswer IndexedLookup(const DirRef& dir, const NamePattern& pattern, uint8_t mask, uint32_t start,
                          uint32_t& index, uint8_t entry[32]) {
    NameIndex& names = IndexFor(dir);
    if (!names.built) {
        if (++names.plainLookups < 3) return IndexAnswer::Unknown;
        // Built once, whatever comes of it: a directory that cannot be indexed is scanned.
        names.built = true;
        names.usable = !DirectoryGoesOn(dir) && Build(dir, names);
    }
    if (!names.usable) return IndexAnswer::Unknown;
    const auto byShort =
        names.shortNames.find(std::string(reinterpret_cast<const char*>(pattern.tmpl), ShortNameSize));
    const auto byLong = names.longNames.find(Folded(pattern.text));
    const bool knownShort = byShort != names.shortNames.end();
    const bool knownLong = byLong != names.longNames.end();
    // A name no entry held when the index was read: only a scan can tell whether one holds it now.
    if (!knownShort && !knownLong) return IndexAnswer::Unknown;
    if ((knownShort && byShort->second.twice) || (knownLong && byLong->second.twice))
        return IndexAnswer::Unknown;
    // The candidates from `start` on, the earlier first: the one a scan from there meets first.
    uint32_t first = UINT32_MAX;
    if (knownShort && byShort->second.slot >= start) first = byShort->second.slot;
    if (knownLong && byLong->second.slot >= start && byLong->second.slot < first) first = byLong->second.slot;
    if (first == UINT32_MAX) return IndexAnswer::NoMore;
    // The candidate must fit as read now: where it does not (renamed since, or the mask refuses
    // it), the other might, which the scan tells.
    if (!FitsNow(dir, first, pattern, mask, entry)) return IndexAnswer::Unknown;
    index = first;
    return IndexAnswer::Found;
}

void ForgetNameIndexes() {
    for (NameIndex& index : Indexes) index = NameIndex();
    UseCounter = 0;
}
