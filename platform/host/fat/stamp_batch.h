// Stamps of file closes, held back and written together: while the lines that report them wait
// in the output buffer, the image's lock stays taken, and before the lines are shown the directory
// sectors that hold such entries are read afresh and only the bytes that change are written, the
// runs of all of them in one submission. So a file costs no lock, read or write call of its own,
// no line is shown before its stamp is on the image, what the lock protects holds (no other
// kronset changes a sector in between), and a program that takes no lock keeps whatever it wrote
// between the stamped fields. An entry that no longer names the file opened, or whose bytes could
// not be written, gets an error line in place of its line.
#pragma once
#include <stdint.h>

#include "directory.h"

// What a close writes into an entry.
struct EntryStamp {
    uint8_t opened[32];  // the entry as it was at the open
    uint8_t values[32];  // the new stamp bytes at their places
    uint8_t fields;      // FieldBit of each stamp field set
};

// Holds back the stamp for slot `index` of `dir`. False when it cannot be held back (the lines
// are not held, the image is read-only, the slot cannot be located): the caller writes it at once.
bool HoldStamp(const DirRef& dir, uint32_t index, const EntryStamp& stamp);
// Writes the stamp at once, under the image's lock, as a batch of one. False when nothing was
// written: the entry no longer names the file opened, or a read or write failed.
bool WriteStampNow(const DirRef& dir, uint32_t index, const EntryStamp& stamp);

// Writes every held stamp and releases the batch's lock. True when stamps were held: the critical
// section they opened is left to the caller (after it has shown their lines). While stamps are
// held, blocks of the image cache show them, as searches must.
bool WriteHeldStamps();
// The same, leaving the critical section at once: before anything else reads or writes the
// volume's directories, and at the end of the run.
void FlushHeldStamps();
// Writes the held stamps first if any of them lies in bytes [offset, offset + length) of `image`:
// before those bytes are read or written straight from the image.
void FlushHeldStampsIn(int image, uint64_t offset, uint64_t length);
// Writes the held stamps first if they are on another image than `image`: one lock at a time.
void FlushHeldStampsUnlessOn(int image);
// Releases one level of the lock on `image` that a volume lock took. While lines wait to be shown
// the batch keeps it instead, until they are: a run that rewrites many sectors takes the lock
// once per showing of its lines, not once per sector.
void ReleaseVolumeLock(int image);
// Drops held stamps without writing (between in-process test runs).
void ForgetHeldStamps();
