#include "name_index.h"

#include <string.h>

#include <string>
#include <unordered_map>

#include "directory_scan.h"
#include "platform/host/rules/search_rules.h"

namespace {

// A directory's names: each 8.3 name (its 11 bytes) and each long name (folded to upper case) with
// the first slot that holds it.
struct NameIndex {
    const FatVolume* volume = nullptr;
    uint32_t cluster = 0;
    uint32_t plainLookups = 0;  // the index is built at the second
    bool built = false;
    uint64_t lastUse = 0;
    std::unordered_map<std::string, uint32_t> shortNames;
    std::unordered_map<std::u32string, uint32_t> longNames;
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
        index.shortNames.emplace(std::string(reinterpret_cast<const char*>(name), ShortNameSize), i);
        // The long name's slots before it may lie in the block before: reading them may take this
        // block's place in the cache, so it is read again for the next slot.
        if (EntryLongName(dir, i, entry, longName)) {
            index.longNames.emplace(Folded(longName), i);
            blockSlots = 0;
        }
    }
    index.built = true;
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

bool IndexedLookup(const DirRef& dir, const NamePattern& pattern, uint8_t mask, uint32_t& index,
                   uint8_t entry[32]) {
    NameIndex& names = IndexFor(dir);
    if (!names.built && (++names.plainLookups < 2 || !Build(dir, names))) return false;
    // The first slot holding either name: the one a scan from slot 0 meets first.
    const auto byShort =
        names.shortNames.find(std::string(reinterpret_cast<const char*>(pattern.tmpl), ShortNameSize));
    const auto byLong = names.longNames.find(Folded(pattern.text));
    uint32_t candidates[2];
    int count = 0;
    if (byShort != names.shortNames.end()) candidates[count++] = byShort->second;
    if (byLong != names.longNames.end()) candidates[count++] = byLong->second;
    if (count == 2 && candidates[1] < candidates[0]) {
        const uint32_t first = candidates[1];
        candidates[1] = candidates[0];
        candidates[0] = first;
    }
    // The earlier candidate must fit: where it does not (renamed since, or the mask refuses it) a
    // later entry might, which only a scan tells.
    if (count == 0 || !FitsNow(dir, candidates[0], pattern, mask, entry)) return false;
    index = candidates[0];
    return true;
}

void ForgetNameIndexes() {
    for (NameIndex& index : Indexes) index = NameIndex();
    UseCounter = 0;
}
