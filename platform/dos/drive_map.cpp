// The logical drive map. On a machine with one floppy drive, A: and B: are two letters of the same
// drive; touching the letter that does not own it makes DOS print "Insert diskette for drive B:"
// and wait for a key (no critical error: our INT 24h handler never sees it). So before a search on
// a drive we make its letter the owner (AX=440Eh, 440Fh), and at exit we hand the drive back to
// the letters that owned it, so that DOS and the next program find the map as it was.
#include "dos_call.h"

namespace {

uint8_t FormerOwner[26];  // by drive (0 = A): the letter (1 = A) that owned it when we claimed it
uint8_t ClaimOrder[26];   // drives (1 = A) in the order of their first claim
uint8_t Claims;

void SetOwner(uint8_t drive) {
    DosRegisters r{};
    r.ax = 0x440F;
    r.bx = drive;
    DosCall21(&r);
}

}  // namespace

void ClaimLogicalDrive(const char* path) {
    const uint8_t letter = static_cast<uint8_t>(path[0] | 0x20);
    if (path[0] == 0 || path[1] != ':' || letter < 'a' || letter > 'z') return;
    const uint8_t drive = static_cast<uint8_t>(letter - 'a' + 1);
    DosRegisters r{};
    r.ax = 0x440E;
    r.bx = drive;
    DosCall21(&r);
    // AL = 0: the drive has a single letter; else the letter that owns it now.
    const uint8_t owner = static_cast<uint8_t>(r.ax);
    if ((r.flags & CarryFlag) != 0 || owner == 0 || owner == drive) return;
    if (FormerOwner[drive - 1] == 0) {
        FormerOwner[drive - 1] = owner;
        ClaimOrder[Claims++] = drive;
    }
    SetOwner(drive);
}

void RestoreLogicalDrives() {
    // Undone in reverse, so each drive ends with the owner it had before our first claim.
    while (Claims > 0) {
        const uint8_t drive = ClaimOrder[--Claims];
        SetOwner(FormerOwner[drive - 1]);
    }
}
