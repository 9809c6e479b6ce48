// Directories of a FAT volume as arrays of 32-byte slots: the FAT12/16 root as its fixed region,
// every other directory through its cluster chain, which is walked once and kept.
#pragma once
#include <stdint.h>

#include "fat_volume.h"

struct DirRef {
    FatVolume* volume = nullptr;
    uint32_t cluster = 0;  // first cluster; 0 = the FAT12/16 root region
};

// The root directory of a volume (cluster 0 on FAT12/16, the root cluster on FAT32).
DirRef RootDirectory(FatVolume& volume);
// The directory a directory entry's start cluster names (0 = the root, as ".." stores it).
DirRef DirectoryAt(FatVolume& volume, uint32_t cluster);
// The start cluster stored in a directory entry (high word only on FAT32).
uint32_t EntryCluster(const FatVolume& volume, const uint8_t* entry);

// A directory holds at most 65536 slots: the slot index is a 16-bit number.
constexpr uint32_t MaxDirSlots = 0x10000;

enum class SlotRead { Ok, End, Failed };

// Slot `index`: Ok with `slot` pointing at its 32 bytes (valid until the next read), End beyond
// the directory's storage, Failed with a critical-error code (DamagedVolumeCode for a broken
// cluster chain, reported on stderr once).
SlotRead ReadDirSlot(const DirRef& dir, uint32_t index, const uint8_t*& slot, uint8_t& code);
// The same, and in `place` the slot's number in its block of 512 bytes (SlotsPerBlock slots): the
// slots before and after it in that block lie before and after `slot` (a scan reads a block once,
// a long name's slots are taken back from its entry's block).
constexpr uint32_t SlotsPerBlock = 512 / 32;
SlotRead ReadDirSlotInBlock(const DirRef& dir, uint32_t index, const uint8_t*& slot, uint32_t& place,
                            uint8_t& code);
// Whether the directory's cluster chain goes on past the slots a directory may have: entries there
// are out of every search's reach.
bool DirectoryGoesOn(const DirRef& dir);
// Where slot `index` lies, as a byte offset in the volume.
SlotRead SlotOffset(const DirRef& dir, uint32_t index, uint64_t& offset, uint8_t& code);

// The directory that the entry at slot `index` of `parent` leads to is a subdirectory as fsck.fat
// knows one: its first slot is a "." entry that names its own cluster, its second a ".." entry
// that names `parent` (0 for the root), and no other entry has led to it in this run. Anything
// else (an entry that points at a file's data, at itself, at an ancestor, or at a directory that
// another entry holds) is damage: false with DamagedVolumeCode, reported once, or with the
// critical-error code of a failed read. So a walk down the tree never meets a directory twice.
bool IsSubdirectory(const DirRef& dir, const DirRef& parent, uint32_t index, uint8_t& code);

// The entry `a` still names the file of entry `b`: name, attribute, start cluster and size
// unchanged (the stamps may differ).
bool SameFile(const uint8_t* a, const uint8_t* b);

// Forgets the kept cluster chains and which entry led to each directory (between in-process
// test runs).
void ForgetDirectoryChains();
