// DosFindFirst and DosFindNext: the drive that the pattern names, or the record's drive, picks the
// search of a FAT volume (fat/fat_find.cpp) or of a host folder (folder/folder_find.cpp), which
// judge their entries by the same rules.
#include <string.h>

#include "platform/dos_errors.h"
#include "platform/dos_services.h"
#include "platform/host/drives/drive_table.h"
#include "platform/host/fat/fat_find.h"
#include "platform/host/preview/preview.h"
#include "platform/host/folder/folder_services.h"
#include "platform/host/rules/find_record_match.h"
#include "platform/host/rules/path_syntax.h"

namespace {

// A dry run names the ".." of a child (UNIX mode) by the child directory its listing found last.
void NoteFound(const FindRecord& record) {
    if (LastError != 0 || Preview() != PreviewMode::DryRun || !(record.attr() & AttrDirectory)) return;
    const char* name = record.nameChars();
    if (name[0] == '.' && (record.nameLength() == 1 || (record.nameLength() == 2 && name[1] == '.'))) return;
    NoteFoundDirectory(record);
}

}  // namespace

void DosFindFirst(const char* pattern, uint8_t attributes, FindRecord& record) {
    // A longer pattern is not cut: the cut one could name another entry.
    if (strlen(pattern) > SearchPatternMax) {
        LastError = PathNotFound;
        return;
    }
    uint8_t drive;
    const char* rest;
    uint16_t error;
    if (!SplitDrive(pattern, CurrentDrive(), drive, rest, error)) {
        LastError = error;
        return;
    }
    if (DriveEntry* folder = FolderDrive(drive)) {
        FolderFindFirst(FolderRef(drive, *folder), rest, attributes, record);
        return;
    }
    DriveEntry* entry = FatDrive(drive);
    if (entry == nullptr) {
        LastError = PathNotFound;
        return;
    }
    FatFindFirst(drive, entry->currentDir, rest, attributes, record);
    NoteFound(record);
}

void DosFindNext(FindRecord& record) {
    const uint8_t driveNumber = record.bytes[FindRecord::SearchDriveOffset];
    if (driveNumber & RedirectedDrive) {
        FolderFindNext(record);
        return;
    }
    DriveEntry* drive =
        (driveNumber >= 1 && driveNumber <= DriveLetters) ? FatDrive(driveNumber - 1) : nullptr;
    if (drive == nullptr) {
        LastError = NoMoreFiles;
        return;
    }
    FatFindNext(drive->volume, static_cast<uint8_t>(driveNumber - 1), record);
    NoteFound(record);
}
