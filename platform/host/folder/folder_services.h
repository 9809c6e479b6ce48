// The INT 21h services on a host folder drive, which acts as a drive of a network redirector:
// searches report the drive with bit 7 set, files are opened beneath the folder and stamped
// through their handle, and nothing is reachable by sector.
#pragma once
#include <stdint.h>

#include <string>

#include "folder_path.h"
#include "platform/dos_services.h"

// `rest` is the pattern or path after its drive, resolved on the folder drive `at`.
void FolderFindFirst(const FolderDriveRef& at, const char* rest, uint8_t attributes, FindRecord& record);
// A record whose searchDrive has bit 7 set.
void FolderFindNext(FindRecord& record);
// The host name (UTF-8) of the entry that a successful search reported in `record`; false when it
// is not UTF-8, is "." or "..", or the search's listing is gone.
bool FolderFoundName(const FindRecord& record, std::string& name);
// The entry itself, and the listing of the directory it was found in; null when the listing is
// gone.
struct FolderEntry;
struct FolderListing;
const FolderEntry* FolderFoundEntry(const FindRecord& record, const FolderListing*& listing);

// Whether the search that reported the entry in `record` had a wildcard in its last component.
bool FolderFoundByWildcard(const FindRecord& record);

// DosSetHostDirectoryTime for a record whose searchDrive has bit 7 set (dos_services.h).
uint8_t FolderSetDirectoryTime(const FindRecord& record, uint32_t stamp, bool allStamps);

bool FolderOpenFile(const FolderDriveRef& at, const char* rest, uint16_t& handle);
bool IsFolderHandle(uint16_t handle);
bool FolderSetFileTime(uint16_t handle, uint16_t time, uint16_t date);
// A host file has no creation time that may be set: accepted and left alone.
bool FolderSetCreationTime(uint16_t handle, uint16_t time, uint16_t date);
// The access time: the date given, at the time of day of the file's new modification stamp.
bool FolderSetAccessDate(uint16_t handle, uint16_t date);
bool FolderCloseFile(uint16_t handle);
// Closes every folder handle (between in-process test runs).
void CloseAllFolderHandles();
