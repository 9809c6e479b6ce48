// The drive table: which drive letter is served by what, the current drive, and each drive's
// current directory. A drive is of one kind: a FAT volume (an image file, a partition of a disk
// image, a block device) or a host folder, which acts as a drive of a network redirector.
#pragma once
#include <stdint.h>

#include <memory>
#include <string>

#include "directory.h"
#include "fat_volume.h"
#include "folder_access.h"
#include "host_options.h"

enum class DriveKind : uint8_t { Unmapped, FatImage, HostFolder };

struct DriveEntry {
    DriveKind kind = DriveKind::Unmapped;
    FatVolume volume;       // kind FatImage
    DirRef currentDir;
    int lockDepth = 0;      // DosLockVolume calls not yet undone
    std::unique_ptr<HostFolder> folder;   // kind HostFolder
    std::string folderDir;  // its current directory: host path below the folder, "" = its root
};

constexpr uint8_t DriveLetters = 26;

// Opens and validates every mapped drive and sets the current drive and directory (--cd, else
// C:\ or the first mapped drive). Without any mapping, C: is the current host folder. On a
// problem it prints "kronset: ..." to stderr and returns false.
bool ConfigureDrives(const HostOptions& options);
// Closes every image and empties the table (between in-process test runs).
void ResetDrives();

uint8_t CurrentDrive();   // 0 = A
// The drive `index` (0 = A) when it is a FAT volume, else nullptr.
DriveEntry* FatDrive(uint8_t index);
// The same for a DOS drive number of the INT 21h services: 0 = current, 1 = A.
DriveEntry* FatDriveByNumber(uint8_t number);
// The drive `index` (0 = A) when it is a host folder, else nullptr.
DriveEntry* FolderDrive(uint8_t index);
