// What a sector-level step of the writers reports: 0 for success, else an error number that a
// line can show. Shared by the sector access, the cluster chain and the entry rewrite.
#pragma once
#include <stdint.h>

// 0 for success, else (low byte of the service's error code + 19) mod 256: for INT 25h/26h this
// is the DOS extended error number of the critical error (2, not ready, gives 21).
typedef uint8_t SectorResult;

// Reported for a directory's cluster chain that ends before the entry's cluster, runs in a
// circle, or names a cluster outside the volume: the volume's structures are damaged, as for a
// data error (4 + 19).
constexpr SectorResult BrokenChainResult = 23;

// Reported instead where the FATs are not mirrored and the chain is whole in the first FAT but not
// in the active one: a kernel that reads the first FAT regardless (Enhanced DR-DOS) finds entries
// where the active FAT has no directory, so nothing is written ("unknown media type", 7 + 19).
constexpr SectorResult OtherFatResult = 26;
