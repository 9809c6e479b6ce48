// Stamps of file closes, held back and written together: while the lines that report them wait
// in the output buffer, the image's lock stays taken, and before the lines are shown each
// directory sector that holds such entries is read afresh and its changed bytes are written in
// one call. So a file costs no lock, read or write of its own, no line is shown before its stamp
// is on the image, and what the lock protects holds: no other kronset changes the sector in
// between, and an entry that no longer names the file opened is left alone (its line is taken
// back and the reason goes to standard error).
#pragma once
#include <stdint.h>

#include "directory.h"

// Holds back the stamp bytes [from, to) of `fields` (offsets within the 32-byte entry) for slot
// `index` of `dir`, whose entry was `opened` at the open. False when it cannot be held back (the
// lines are not held, the image is read-only, the slot cannot be located): the caller writes it
// at once.
bool HoldStamp(const DirRef& dir, uint32_t index, const uint8_t opened[32], const uint8_t fields[32],
               uint8_t from, uint8_t to);

// Writes every held stamp and releases the lock. True when stamps were held: the critical
// section they opened is left to the caller (after it has shown their lines).
bool WriteHeldStamps();
// The same, leaving the critical section at once: before anything else reads or writes the
// volume's directories, and at the end of the run.
void FlushHeldStamps();
// Drops held stamps without writing (between in-process test runs).
void ForgetHeldStamps();
