// The stamp of a directory on a host folder drive. The host keeps one per directory, its
// modification time, which its "." and its subfolders' ".." show: it is set through a descriptor
// opened beneath the folder, as a file's is, and never through a link that leads out of it.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "folder_listings.h"
#include "folder_services.h"
#include "host_errors.h"
#include "platform/dos_errors.h"
#include "platform/host/clamp/stamp_clamp.h"
#include "platform/host/preview/preview.h"

namespace {

std::string ParentOf(const std::string& relative) {
    const size_t slash = relative.rfind('/');
    return slash == std::string::npos ? "" : relative.substr(0, slash);
}

// The host path below the folder of the directory that `entry` of `listing` names: "." the listed
// directory itself, ".." its parent, any other name its subfolder.
std::string DirectoryPath(const FolderListing& listing, const FolderEntry& entry) {
    if (entry.hostName == ".") return listing.relative;
    if (entry.hostName == "..") return ParentOf(listing.relative);
    return listing.relative.empty() ? entry.hostName : listing.relative + "/" + entry.hostName;
}

// Sets the directory's times (the access time too when `access` is not 0); with --clamp a time
// not later than the new one stays. Returns 0 or -errno.
int SetDirectoryTimes(int fd, uint32_t stamp, uint32_t access) {
    if (Clamping()) {
        struct stat st;
        if (fstat(fd, &st) != 0) return -errno;
        ShowUnwrittenTimes(st);  // a dry run's own stamps
        if (!HostFolder::IsLaterThan(st.st_mtim, stamp)) stamp = 0;
        if (access != 0 && !HostFolder::IsLaterThan(st.st_atim, access)) access = 0;
    }
    if (stamp == 0 && access == 0) return 0;
    return HostFolder::SetFileTimes(fd, stamp, access);
}

}  // namespace

uint8_t FolderSetDirectoryTime(const FindRecord& record, uint32_t stamp, bool allStamps) {
    const FolderListing* listing = nullptr;
    const FolderEntry* entry = FolderFoundEntry(record, listing);
    // An entry that no longer bears the name reported (the folder changed meanwhile) is not it.
    if (entry != nullptr && (entry->shortName.size() != record.nameLength() ||
                             memcmp(entry->shortName.data(), record.nameChars(), record.nameLength()) != 0))
        entry = nullptr;
    if (entry == nullptr) {
        LastError = FileNotFound;
        return HostDirectoryDone;
    }
    // The ".." that a wildcard finds is the parent itself, outside the directory searched; typed,
    // it names the parent.
    if (entry->hostName == ".." && FolderFoundByWildcard(record)) return HostDirectoryOutside;
    const std::string path = DirectoryPath(*listing, *entry);
    // The folder is the drive's root, which has no stamp of its own: the folder's mtime belongs to
    // its parent on the host, outside the drive. ".." typed in a first-level subfolder names it.
    if (path.empty()) {
        LastError = FileNotFound;
        return HostDirectoryDone;
    }
    // A subfolder reached through a link gets the stamp where the link leads, which the lookup
    // keeps beneath the folder, as a file reached so does.
    const int fd = listing->folder->OpenBeneath(path, O_PATH | O_DIRECTORY);
    if (fd < 0) {
        LastError = DosErrorOf(-fd, PathNotFound);
        return HostDirectoryDone;
    }
    const int result = SetDirectoryTimes(fd, stamp, allStamps ? stamp : 0);
    close(fd);
    LastError = result == 0 ? 0 : DosErrorOf(-result, PathNotFound);
    return HostDirectoryDone;
}
