#include "directory_scan.h"

#include <string.h>

#include <set>
#include <utility>

#include "platform/dos_services.h"
#include "platform/host/process/host_report.h"

namespace {

// The slot of the last match in each of the last few directories that a scan found something
// in: enough for a target's directory, its listing and a child's listing at once.
struct LastMatch {
    bool valid = false;
    const FatVolume* volume = nullptr;
    uint32_t cluster = 0;
    uint32_t index = 0;
};
constexpr int RememberedDirs = 8;
LastMatch Last[RememberedDirs];
int NextLast = 0;

LastMatch* LastIn(const DirRef& dir) {
    for (LastMatch& last : Last) {
        if (last.valid && last.volume == dir.volume && last.cluster == dir.cluster) return &last;
    }
    return nullptr;
}

void Remember(const DirRef& dir, uint32_t index) {
    LastMatch* last = LastIn(dir);
    if (last == nullptr) {
        last = &Last[NextLast];
        NextLast = (NextLast + 1) % RememberedDirs;
    }
    *last = {true, dir.volume, dir.cluster, index};
}

// Whether the admitted entry at `index` fits by its long name (read from the slots before it).
bool FitsLongName(const DirRef& dir, uint32_t index, const uint8_t entry[32], const NamePattern& pattern) {
    if (pattern.text.empty()) return false;
    std::u32string longName;
    return EntryLongName(dir, index, entry, longName) && FitsByLongName(pattern, longName);
}

// Whether the admitted entry at `index` fits by either of its names.
bool Fits(const DirRef& dir, uint32_t index, const uint8_t entry[32], const NamePattern& pattern) {
    return ShortNameFits(pattern, entry) || FitsLongName(dir, index, entry, pattern);
}

}  // namespace

// A directory past its last reachable slot is told once.
ScanResult PastLastSlot(const DirRef& dir, uint8_t& code) {
    if (!DirectoryGoesOn(dir)) return ScanResult::NoMore;
    static std::set<std::pair<const FatVolume*, uint32_t>> Noted;
    if (Noted.insert({dir.volume, dir.cluster}).second)
        HostReport("%c: the directory at cluster %lu holds more than 65,536 entries: those after them are "
                   "out of reach, as on DOS",
                   dir.volume->letter, static_cast<unsigned long>(dir.cluster));
    code = DamagedVolumeCode;
    return ScanResult::Failed;
}

namespace {

// `preceding` slots before the entry lie before `inBlock`, as its block was read (and is still
// cached); the others are read.
template <typename Name>
bool ReadEntryLongName(const DirRef& dir, uint32_t index, const uint8_t entry[32], const uint8_t* inBlock,
                       uint32_t preceding, Name& name) {
    uint8_t slot[32];
    auto before = [&](unsigned k) -> const uint8_t* {
        if (k <= preceding) return inBlock - 32 * k;
        const uint8_t* at = nullptr;
        uint8_t code = 0;
        if (k > index || ReadDirSlot(dir, index - k, at, code) != SlotRead::Ok) return nullptr;
        memcpy(slot, at, sizeof slot);
        return slot;
    };
    return ReadLongName(entry, before, name);
}

}  // namespace

bool EntryLongName(const DirRef& dir, uint32_t index, const uint8_t entry[32], std::u32string& name) {
    return ReadEntryLongName(dir, index, entry, nullptr, 0, name);
}

bool EntryLongName(const DirRef& dir, uint32_t index, const uint8_t entry[32], const uint8_t* inBlock,
                   uint32_t preceding, LongNameUtf8& name) {
    return ReadEntryLongName(dir, index, entry, inBlock, preceding, name);
}

ScanResult ScanDirectory(const DirRef& dir, uint32_t start, const NamePattern& pattern, uint8_t mask,
                         uint32_t& index, uint8_t entry[32], uint8_t& code) {
    // Slots of the same block are taken from it as it was read once; reading a long name's slots
    // (to judge an entry by it) may take the block's place in the cache, so it is read again then.
    const uint8_t* block = nullptr;
    uint32_t blockFirst = 0, blockSlots = 0;
    for (uint32_t i = start; i < MaxDirSlots; ++i) {
        if (i - blockFirst >= blockSlots) {
            uint32_t place;
            const SlotRead read = ReadDirSlotInBlock(dir, i, block, place, code);
            if (read == SlotRead::End) return ScanResult::NoMore;
            if (read == SlotRead::Failed) return ScanResult::Failed;
            blockFirst = i;
            blockSlots = SlotsPerBlock - place;
        }
        const uint8_t* slot = block + (i - blockFirst) * 32;
        if (slot[0] == DirEntry::EndMark) return ScanResult::NoMore;
        if (!AdmitsSlot(slot, mask)) continue;
        uint8_t candidate[32];
        memcpy(candidate, slot, sizeof candidate);
        if (!ShortNameFits(pattern, candidate)) {
            blockSlots = 0;
            if (!FitsLongName(dir, i, candidate, pattern)) continue;
        }
        index = i;
        memcpy(entry, candidate, 32);
        Remember(dir, i);
        return ScanResult::Found;
    }
    return PastLastSlot(dir, code);
}

void RememberMatch(const DirRef& dir, uint32_t index) { Remember(dir, index); }

bool RememberedEntry(const DirRef& dir, const NamePattern& pattern, uint8_t mask, uint32_t& index,
                     uint8_t entry[32]) {
    const LastMatch* last = LastIn(dir);
    if (last == nullptr) return false;
    const uint8_t* slot = nullptr;
    uint8_t code = 0;
    // A read failure here is left to the full scan, which reports it.
    if (ReadDirSlot(dir, last->index, slot, code) != SlotRead::Ok) return false;
    if (!AdmitsSlot(slot, mask)) return false;
    uint8_t candidate[32];
    memcpy(candidate, slot, sizeof candidate);
    if (!Fits(dir, last->index, candidate, pattern)) return false;
    index = last->index;
    memcpy(entry, candidate, 32);
    return true;
}

ScanResult LookUpEntry(const DirRef& dir, const NamePattern& pattern, uint8_t mask, uint32_t& index,
                       uint8_t entry[32], uint8_t& code) {
    if (RememberedEntry(dir, pattern, mask, index, entry)) return ScanResult::Found;
    return ScanDirectory(dir, 0, pattern, mask, index, entry, code);
}

void ForgetLastMatch() {
    for (LastMatch& last : Last) last = LastMatch();
    NextLast = 0;
}
