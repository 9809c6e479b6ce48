// The level-1 logical volume lock: an exclusive flock on the drive's image, so that two runs on
// one image never interleave a read-modify-write. While it is held a break is deferred. While
// result lines wait to be shown, the flock stays taken until they are (stamp_batch.h).
#include "platform/dos_services.h"
#include "platform/host/drives/drive_table.h"
#include "platform/host/fat/image_file.h"
#include "platform/host/fat/stamp_batch.h"
#include "platform/host/process/break_state.h"

void DosLockVolume(uint8_t drive, uint8_t level, uint16_t permissions) {
    (void)level;
    (void)permissions;
    DriveEntry* entry = FatDriveByNumber(drive);
    if (entry == nullptr) return;
    // One image's lock at a time: stamps held on another go first.
    FlushHeldStampsUnlessOn(entry->volume.image);
    LockImage(entry->volume.image);
    ++entry->lockDepth;
    HostEnterCritical();
}

void DosUnlockVolume(uint8_t drive) {
    DriveEntry* entry = FatDriveByNumber(drive);
    if (entry == nullptr || entry->lockDepth == 0) return;
    --entry->lockDepth;
    ReleaseVolumeLock(entry->volume.image);
    HostLeaveCritical();
}

// The Linux DOS layer writes through at once and keeps no sector of an image for later: there is
// nothing to make coherent.
void DosFlushDrive(uint8_t drive) { (void)drive; }
