// DosSetHostDirectoryTime: a directory of a host folder drive gets its stamp from the host
// (folder/folder_directories.cpp); one on a FAT volume lies on a disk, where the program rewrites
// its entries itself.
#include "platform/dos_services.h"
#include "platform/host/folder/folder_services.h"
#include "platform/host/rules/find_record_match.h"

uint8_t DosSetHostDirectoryTime(const FindRecord& record, uint32_t stamp, bool allStamps) {
    if (!(record.searchDrive() & RedirectedDrive)) return DirectoryOnDisk;
    return FolderSetDirectoryTime(record, stamp, allStamps);
}
