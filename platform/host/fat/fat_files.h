// The file handles of a FAT volume: which directory entry each one stands for, and the stamp that
// the set-time left for the close to write.
#pragma once
#include <stdint.h>

#include "directory.h"

// Opens the file that `rest`, the path after its drive, names from `current`, the drive's current
// directory. Only files open; a wildcard or a missing name fails.
bool FatOpenFile(const DirRef& current, const char* rest, uint16_t& handle);
// False with error 6 in LastError for a handle that is not open.
bool FatSetFileTime(uint16_t handle, uint16_t time, uint16_t date);
// The creation stamp (hundredths 0) and the last-access date, written with it at the close.
bool FatSetCreationTime(uint16_t handle, uint16_t time, uint16_t date);
bool FatSetAccessDate(uint16_t handle, uint16_t date);
// Writes the stamp that the set-time left, if any, and frees the handle.
bool FatCloseFile(uint16_t handle);
// Drops every open handle without writing (between in-process test runs).
void CloseAllFatHandles();
