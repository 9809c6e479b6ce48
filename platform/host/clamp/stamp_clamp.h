// Clamping (--clamp): an entry's stamp that is later than the run's comes down to it, one that is
// at or before it stays, so that a tree built at any time holds no stamp after the run's. Each
// stamp of an entry is judged on its own: the last write's time and date, the creation time and
// date with their 10 ms byte, the last-access date. A stamp that stays is not written.
#pragma once
#include <stddef.h>
#include <stdint.h>

void SetClamping(bool on);
bool Clamping();

// Whether a stamp field that holds `current` on the disk takes the value `proposed` (each
// `length` bytes, little-endian: the date word counts more than the time word, and that more than
// the 10 ms byte): always without clamping, with it only when the value on the disk is later.
bool ClampTakes(const uint8_t* current, const uint8_t* proposed, size_t length);

// `wanted` holds the 32 bytes of an entry with its new stamps; `onDisk` the entry as it is now.
// Each stamp field of `wanted` whose value on the disk is at or before the new one gets the
// disk's bytes back: every stamp ends as the earlier of the two.
void KeepEarlierStamps(const uint8_t onDisk[32], uint8_t wanted[32]);

// The same over a run of directory sectors about to be written: `data` the bytes to write,
// `now` what the disk holds. Only slots in which nothing but stamp fields changed are judged;
// any other change is none of the clamp's business.
void KeepEarlierStampsInSectors(const uint8_t* now, uint8_t* data, size_t length);
