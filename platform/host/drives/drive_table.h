// The drive table: which drive letter is served by what, the current drive, and each drive's
// current directory. A drive is of one kind: a FAT volume (an image file, a partition of a disk
// image, a block device) or a host folder, which acts as a drive of a network redirector.
#pragma once
#include <stdint.h>

#include <memory>
#include <string>

#include "platform/host/fat/directory.h"
#include "platform/host/fat/fat_volume.h"
#include "platform/host/folder/folder_access.h"
#include "platform/host/folder/folder_path.h"

enum class DriveKind : uint8_t { Unmapped, FatImage, HostFolder };

struct DriveEntry {
    DriveKind kind = DriveKind::Unmapped;
    FatVolume volume;  // kind FatImage
    DirRef currentDir;
    int lockDepth = 0;                   // DosLockVolume calls not yet undone
    std::unique_ptr<HostFolder> folder;  // kind HostFolder
    std::string folderDir;               // its current directory: host path below the folder, "" = its root
};

constexpr uint8_t DriveLetters = 26;

uint8_t CurrentDrive();  // 0 = A
void SetCurrentDrive(uint8_t index);
// The table's entry for drive `index` (0 = A, below DriveLetters), of whatever kind.
DriveEntry& DriveAt(uint8_t index);
// The drive `index` (0 = A) when it is a FAT volume, else nullptr.
DriveEntry* FatDrive(uint8_t index);
// The same for a DOS drive number of the INT 21h services: 0 = current, 1 = A.
DriveEntry* FatDriveByNumber(uint8_t number);
// The drive `index` (0 = A) when it is a host folder, else nullptr.
DriveEntry* FolderDrive(uint8_t index);

// A folder drive as the folder services take it: its number, its folder and current directory.
inline FolderDriveRef FolderRef(uint8_t index, const DriveEntry& entry) {
    return FolderDriveRef{index, *entry.folder, entry.folderDir};
}
