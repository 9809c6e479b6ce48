/*
 * Turns a slot number of a directory into a byte offset in the volume and reads the 32-byte slot
 * there. SlotOffset computes the FAT12/16 root directly and sends other directories through
 * DirectoryChain, which has WalkChain follow the FAT and keeps the result in a small cache. The
 * slot readers build on that, and IsSubdirectory uses them to check the dot entries. Both the
 * cached chains and the holders are keyed by the volume's address, so ForgetDirectoryChains has to
 * run before a volume object is reused for other contents.
 */
#include "directory.h"

#include <string.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "platform/byte_order.h"
#include "platform/dos_records.h"

namespace {

struct ChainEntry {
    const FatVolume* volume = nullptr;
    uint32_t first = 0;
    // Value of UseCounter at the last hit or fill; 0 in an unused entry, so unused entries are
    // taken first.
    uint64_t lastUse = 0;
    std::vector<uint32_t> clusters;
    bool goesOn = false;  // the chain holds more than a directory's slots
};

// Which entry (its directory's cluster and its slot) led to each subdirectory that was entered.
struct Holder {
    uint32_t parent = 0;
    uint32_t index = 0;
};
// Filled by IsSubdirectory once a directory has passed its checks; the key is the volume and the
// subdirectory's first cluster.
std::map<std::pair<const FatVolume*, uint32_t>, Holder> Holders;

constexpr int ChainSlots = 16;
ChainEntry Chains[ChainSlots];
uint64_t UseCounter = 0;

bool ReadFatEntry(FatVolume& volume, uint32_t cluster, uint32_t& value, uint8_t& code) {
    const FatLayout& l = volume.layout;
    const uint64_t fatOffset =
        l.SectorOffset(l.reservedSectors) + uint64_t(l.activeFat) * l.fatSectors * l.bytesPerSector;
    uint64_t at;
    switch (l.type) {
        // FAT12 entries take 12 bits: cluster 5 starts at byte 5 + 2 = 7 and, being odd, takes the
        // upper 12 bits of the word there.
        case FatType::Fat12: at = cluster + cluster / 2; break;
        case FatType::Fat16: at = uint64_t(cluster) * 2; break;
        default: at = uint64_t(cluster) * 4; break;
    }
    at += fatOffset;
    const size_t width = l.type == FatType::Fat32 ? 4 : 2;
    uint8_t bytes[4];
    for (size_t i = 0; i < width; ++i) {
        // A FAT12 entry may straddle two blocks, so each byte is taken from its own block.
        const uint64_t byte = at + i;
        const uint8_t* block = ServiceReadBlock(volume, byte & ~uint64_t(511), code);
        if (block == nullptr) return false;
        bytes[i] = block[byte & 511];
    }
    switch (l.type) {
        case FatType::Fat12: {
            const uint16_t word = LoadWord(bytes);
            value = (cluster & 1) ? word >> 4 : word & 0x0FFF;
            break;
        }
        case FatType::Fat16: value = LoadWord(bytes); break;
        // The top four bits of a FAT32 entry are reserved and not part of the cluster number.
        default: value = LoadDword(bytes) & 0x0FFFFFFF; break;
    }
    return true;
}

// A value below these limits is not judged here: WalkChain takes it as the next cluster and checks
// it with IsDataCluster.
bool IsEndOfChain(const FatLayout& l, uint32_t value) {
    switch (l.type) {
        case FatType::Fat12: return value >= 0xFF8;
        case FatType::Fat16: return value >= 0xFFF8;
        default: return value >= 0x0FFFFFF8;
    }
}

// Walks the chain from `first`, bounded by the cluster count and by the 65536 slots a directory
// may have; a cluster out of range or a cycle is damage.
bool WalkChain(FatVolume& volume, uint32_t first, std::vector<uint32_t>& clusters, bool& goesOn,
               uint8_t& code) {
    const FatLayout& l = volume.layout;
    // Rounded up to whole clusters: with 4096-byte clusters, 65536 * 32 bytes make 512 clusters.
    const uint64_t slotClusters = (uint64_t(MaxDirSlots) * 32 + l.clusterBytes - 1) / l.clusterBytes;
    const uint64_t limit = std::min<uint64_t>(slotClusters, l.clusterCount);
    clusters.clear();
    goesOn = false;
    uint32_t c = first;
    for (;;) {
        if (!l.IsDataCluster(c)) {
            code = ReportDamage(volume, "the cluster chain of the directory at cluster " +
                                            std::to_string(first) + " leads to cluster " + std::to_string(c));
            return false;
        }
        clusters.push_back(c);
        uint32_t next;
        // Tested before the next link is followed, so a circular chain also ends here; the
        // repeated cluster is found after the loop. A failed read in this branch leaves goesOn
        // false and does not fail the walk.
        if (clusters.size() >= limit) {
            // Entries past the 65,536th slot: no search reaches them (DOS's neither), and they are
            // told. A chain that goes on with an end mark in its next slot holds none.
            if (clusters.size() == slotClusters && ReadFatEntry(volume, c, next, code) &&
                l.IsDataCluster(next)) {
                const uint8_t* block = ServiceReadBlock(volume, l.ClusterOffset(next), code);
                goesOn = block != nullptr && block[0] != DirEntry::EndMark;
            }
            break;
        }
        if (!ReadFatEntry(volume, c, next, code)) return false;
        if (IsEndOfChain(l, next)) break;
        c = next;
    }
    // Sorts a copy, because the order of `clusters` maps slot numbers to places on the volume.
    std::vector<uint32_t> sorted(clusters);
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
        code = ReportDamage(volume, "the cluster chain of the directory at cluster " + std::to_string(first) +
                                        " runs in a circle");
        return false;
    }
    return true;
}

// Finds the kept chain or walks it into the least recently used entry. The returned pointer holds
// only until a later call reuses that entry, so callers take what they need at once.
const ChainEntry* DirectoryChain(FatVolume& volume, uint32_t first, uint8_t& code) {
    ChainEntry* victim = &Chains[0];
    for (ChainEntry& entry : Chains) {
        if (entry.volume == &volume && entry.first == first) {
            entry.lastUse = ++UseCounter;
            return &entry;
        }
        if (entry.lastUse < victim->lastUse) victim = &entry;
    }
    // The walk overwrites the victim's clusters, so its key is cleared first: after a failed walk
    // no lookup can match the partial list.
    victim->volume = nullptr;
    if (!WalkChain(volume, first, victim->clusters, victim->goesOn, code)) return nullptr;
    victim->volume = &volume;
    victim->first = first;
    victim->lastUse = ++UseCounter;
    return victim;
}

}  // namespace

DirRef RootDirectory(FatVolume& volume) {
    DirRef dir;
    dir.volume = &volume;
    dir.cluster = volume.layout.type == FatType::Fat32 ? volume.layout.rootCluster : 0;
    return dir;
}

DirRef DirectoryAt(FatVolume& volume, uint32_t cluster) {
    // On FAT32 this replaces the stored 0 with the root's real cluster, so the root has one DirRef
    // value however it was reached.
    if (cluster == 0) return RootDirectory(volume);
    DirRef dir;
    dir.volume = &volume;
    dir.cluster = cluster;
    return dir;
}

uint32_t EntryCluster(const FatVolume& volume, const uint8_t* entry) {
    const uint32_t low = LoadWord(entry + DirEntry::ClusterLowOffset);
    if (volume.layout.type != FatType::Fat32) return low;
    return low | (uint32_t(LoadWord(entry + DirEntry::ClusterHighOffset)) << 16);
}

SlotRead SlotOffset(const DirRef& dir, uint32_t index, uint64_t& offset, uint8_t& code) {
    FatVolume& volume = *dir.volume;
    const FatLayout& l = volume.layout;
    // Applies to both kinds of directory, and keeps slots in the tail of a last, partly usable
    // cluster out of reach.
    if (index >= MaxDirSlots) return SlotRead::End;
    if (dir.cluster == 0) {
        if (index >= l.rootEntries) return SlotRead::End;
        offset = l.SectorOffset(l.rootStart) + uint64_t(index) * 32;
        return SlotRead::Ok;
    }
    const ChainEntry* entry = DirectoryChain(volume, dir.cluster, code);
    if (entry == nullptr) return SlotRead::Failed;
    const std::vector<uint32_t>* chain = &entry->clusters;
    const uint64_t byte = uint64_t(index) * 32;
    // With 2048-byte clusters, slot 130 is byte 4160: the chain's third cluster (which = 2), 64
    // bytes in.
    const uint64_t which = byte / l.clusterBytes;
    if (which >= chain->size()) return SlotRead::End;
    offset = l.ClusterOffset((*chain)[which]) + byte % l.clusterBytes;
    return SlotRead::Ok;
}

// A chain that cannot be walked counts as not going on; the error code is dropped here.
bool DirectoryGoesOn(const DirRef& dir) {
    uint8_t code = 0;
    if (dir.cluster == 0) return false;
    const ChainEntry* entry = DirectoryChain(*dir.volume, dir.cluster, code);
    return entry != nullptr && entry->goesOn;
}

SlotRead ReadDirSlotInBlock(const DirRef& dir, uint32_t index, const uint8_t*& slot, uint32_t& place,
                            uint8_t& code) {
    uint64_t offset;
    const SlotRead where = SlotOffset(dir, index, offset, code);
    if (where != SlotRead::Ok) return where;
    // Reads are made at multiples of 512: offset 0x1260 reads the block at 0x1200, the slot lies
    // 0x60 bytes in and `place` is 3.
    const uint8_t* block = ServiceReadBlock(*dir.volume, offset & ~uint64_t(511), code);
    if (block == nullptr) return SlotRead::Failed;
    slot = block + (offset & 511);
    place = static_cast<uint32_t>((offset & 511) / 32);
    return SlotRead::Ok;
}

SlotRead ReadDirSlot(const DirRef& dir, uint32_t index, const uint8_t*& slot, uint8_t& code) {
    uint32_t place;
    return ReadDirSlotInBlock(dir, index, slot, place, code);
}

bool IsSubdirectory(const DirRef& dir, const DirRef& parent, uint32_t index, uint8_t& code) {
    FatVolume& volume = *dir.volume;
    // A directory already accepted is not read again: the same parent and slot pass at once, any
    // other entry leading to it is damage.
    const auto held = Holders.find({&volume, dir.cluster});
    if (held != Holders.end()) {
        if (held->second.parent == parent.cluster && held->second.index == index) return true;
        code = ReportDamage(
            volume, "two directory entries point at the directory at cluster " + std::to_string(dir.cluster));
        return false;
    }
    const bool parentIsRoot = parent.cluster == RootDirectory(volume).cluster;
    static const char* const DotNames[2] = {".          ", "..         "};
    for (uint32_t slotIndex = 0; slotIndex < 2; ++slotIndex) {
        // The root is nobody's subdirectory; a cluster off the volume is its chain's damage.
        bool fits = dir.cluster != RootDirectory(volume).cluster;
        const uint8_t* slot = nullptr;
        if (fits) {
            // Only a failed read returns here with its own code. End leaves `slot` null, which the
            // next test turns into damage.
            if (ReadDirSlot(dir, slotIndex, slot, code) == SlotRead::Failed) return false;
            fits = slot != nullptr && memcmp(slot, DotNames[slotIndex], 11) == 0 &&
                   (slot[DirEntry::AttrOffset] & AttrDirectory);
        }
        if (fits) {
            // The slot is still valid, as nothing has been read since ReadDirSlot.
            const uint32_t named = EntryCluster(volume, slot);
            // ".." of a child of the FAT32 root holds 0; the root's own cluster names it too.
            fits = slotIndex == 0 ? named == dir.cluster
                                  : named == (parentIsRoot ? 0 : parent.cluster) ||
                                        (parentIsRoot && named == parent.cluster);
        }
        if (!fits) {
            code = ReportDamage(
                volume,
                "a directory entry points at cluster " + std::to_string(dir.cluster) +
                    ", which does not begin with \".\" and \"..\" entries that name it and its parent");
            return false;
        }
    }
    // Recorded only after both dot entries fit, so a directory that failed is checked afresh next
    // time.
    Holders[{&volume, dir.cluster}] = Holder{parent.cluster, index};
    return true;
}

void ForgetDirectoryChains() {
    // Emptying the entries matters because a volume opened later at the same address would
    // otherwise match the old chains.
    for (ChainEntry& entry : Chains) entry = ChainEntry();
    UseCounter = 0;
    Holders.clear();
}

bool SameFile(const uint8_t* a, const uint8_t* b) {
    // The first compare covers name and attribute, the last one the low cluster word and the four
    // size bytes right after it. The stamps lie between the compared ranges.
    return memcmp(a, b, DirEntry::AttrOffset + 1) == 0 &&
           memcmp(a + DirEntry::ClusterHighOffset, b + DirEntry::ClusterHighOffset, 2) == 0 &&
           memcmp(a + DirEntry::ClusterLowOffset, b + DirEntry::ClusterLowOffset, 2 + 4) == 0;
}
