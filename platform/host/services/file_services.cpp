// Open for reading, set time, close: the drive that the path names picks the files of a FAT volume
// (fat/fat_files.cpp) or of a host folder (folder/folder_files.cpp); a handle's number tells
// which of the two opened it.
#include <string.h>

#include "platform/dos_services.h"
#include "platform/dos_text.h"
#include "platform/host/drives/drive_table.h"
#include "platform/host/fat/fat_files.h"
#include "platform/host/folder/folder_services.h"
#include "platform/host/rules/path_syntax.h"
#include "platform/host/testing/fault_plan.h"

bool DosOpenFile(const char* path, uint8_t mode, uint16_t& handle) {
    if (TheFaultPlan.failOpen || (mode & 0x07) != OpenReadCompatible) return false;
    if (strlen(path) > SearchPatternMax) return false;
    uint8_t drive;
    const char* rest;
    uint16_t error;
    if (!SplitDrive(path, CurrentDrive(), drive, rest, error)) return false;
    if (DriveEntry* folder = FolderDrive(drive))
        return FolderOpenFile(FolderRef(drive, *folder), rest, handle);
    DriveEntry* entry = FatDrive(drive);
    return entry != nullptr && FatOpenFile(entry->currentDir, rest, handle);
}

bool DosSetFileTime(uint16_t handle, uint16_t time, uint16_t date) {
    if (IsFolderHandle(handle)) return FolderSetFileTime(handle, time, date);
    return FatSetFileTime(handle, time, date);
}

bool DosSetFileCreationTime(uint16_t handle, uint16_t time, uint16_t date) {
    if (IsFolderHandle(handle)) return FolderSetCreationTime(handle, time, date);
    return FatSetCreationTime(handle, time, date);
}

bool DosSetFileAccessDate(uint16_t handle, uint16_t date) {
    if (IsFolderHandle(handle)) return FolderSetAccessDate(handle, date);
    return FatSetAccessDate(handle, date);
}

bool DosCloseFile(uint16_t handle) {
    if (IsFolderHandle(handle)) return FolderCloseFile(handle);
    return FatCloseFile(handle);
}

// The drives served here hold no devices: every handle is a file that was opened by its entry.
bool DosHandleIsDevice(uint16_t) { return false; }

// The open above finds names upper-cased by the same table.
uint8_t DosUpperCaseChar(uint8_t c) { return DosUpper(c); }
