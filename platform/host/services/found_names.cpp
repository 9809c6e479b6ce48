// DosWriteFoundName: a found entry as the user knows it. Lines show the long name of an entry on
// a FAT volume (fat/fat_find.cpp reads it from the slots before the entry) and the host name of an
// entry in a host folder; the 8.3 name where there is none, with --short-names and with --cp437.
#include <string>

#include "platform/dos_services.h"
#include "platform/host/drives/drive_table.h"
#include "platform/host/fat/fat_find.h"
#include "platform/host/folder/folder_services.h"
#include "platform/host/process/console.h"
#include "platform/host/rules/find_record_match.h"
#include "platform/host/rules/long_names.h"

namespace {

bool LongNameOf(const FindRecord& record, std::string& name) {
    const uint8_t driveNumber = record.bytes[FindRecord::SearchDriveOffset];
    if (driveNumber & RedirectedDrive) return FolderFoundName(record, name);
    DriveEntry* drive =
        (driveNumber >= 1 && driveNumber <= DriveLetters) ? FatDrive(driveNumber - 1) : nullptr;
    std::u32string text;
    if (drive == nullptr || !FatFoundLongName(drive->volume, record, text)) return false;
    name = ToUtf8(text);
    return true;
}

}  // namespace

void DosWriteFoundName(const FindRecord& record) {
    std::string name;
    if (HostShowsLongNames() && LongNameOf(record, name)) {
        HostWriteName(name.data(), name.size());
        return;
    }
    DosWriteOutput(record.nameChars(), record.nameLength());
}
