// Open, set time, close on a host folder drive. The file is found beneath the folder and the
// set-time writes its modification time at once (the access time stays), so that a host error
// comes back as the set-time's DOS error. Folder handles have numbers of their own, above those
// of the FAT volumes' files.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "folder_listings.h"
#include "folder_path.h"
#include "folder_services.h"
#include "host_errors.h"
#include "platform/host/preview/preview.h"
#include "platform/dos_errors.h"
#include "platform/host/clamp/stamp_clamp.h"
#include "platform/host/process/typed_names.h"
#include "platform/host/testing/fault_plan.h"

namespace {

constexpr uint16_t FirstHandle = 20;
constexpr int MaxHandles = 15;
// Only files are opened: directories are left out of the lookup, as on FAT volumes.
constexpr uint8_t OpenLookupMask = AttrHidden | AttrSystem;

// A file is reached by its name in a directory descriptor opened beneath the folder, so that
// setting its time is one system call; a file that the listing reached through a link, by a
// descriptor of its own.
struct FolderHandle {
    bool used = false;
    int fd = -1;         // the file's own descriptor (reached through a link), or -1
    int dirFd = -1;      // else: the directory that holds it (the kept one below)
    std::string name;    // and its host name there
    uint32_t stamp = 0;  // the modification stamp the set-time gave it
};

FolderHandle Handles[MaxHandles];

// The directory of the last open, kept open: the files of one directory are stamped one after
// another.
struct KeptDirectory {
    int fd = -1;
    uint8_t drive = 0;
    std::string relative;
};
KeptDirectory LastDirectory;

FolderHandle* Lookup(uint16_t handle) {
    if (!IsFolderHandle(handle)) return nullptr;
    FolderHandle& h = Handles[handle - FirstHandle];
    return h.used ? &h : nullptr;
}

// Reading is never needed and a file that may not be read is still opened, as on DOS, where
// every file opens for reading: then by path only, which still lets its owner set the time.
int OpenRegularFile(const HostFolder& folder, const std::string& path) {
    int fd = folder.OpenBeneath(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd == -EACCES) fd = folder.OpenBeneath(path, O_PATH);
    if (fd < 0) return fd;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -EISDIR;
    }
    return fd;
}

int DirectoryFd(const FolderDriveRef& at, const std::string& relative) {
    if (LastDirectory.fd >= 0 && LastDirectory.drive == at.drive && LastDirectory.relative == relative)
        return LastDirectory.fd;
    if (LastDirectory.fd >= 0) close(LastDirectory.fd);
    LastDirectory.fd = at.folder.OpenBeneath(relative, O_PATH | O_DIRECTORY);
    LastDirectory.drive = at.drive;
    LastDirectory.relative = relative;
    return LastDirectory.fd;
}

// With --clamp, the times of the file that are not later than the new ones stay (as 0). Returns
// 0 or -errno.
int KeepEarlierTimes(const FolderHandle& h, uint32_t& stamp, uint32_t& access) {
    struct stat st;
    const int got = h.fd >= 0 ? fstat(h.fd, &st) : fstatat(h.dirFd, h.name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    if (got != 0) return -errno;
    ShowUnwrittenTimes(st);
    if (!HostFolder::IsLaterThan(st.st_mtim, stamp)) stamp = 0;
    if (access != 0 && !HostFolder::IsLaterThan(st.st_atim, access)) access = 0;
    return 0;
}

// Sets the handle's times: the access time too when `access` is not 0.
bool SetTimes(FolderHandle& h, uint32_t access) {
    uint32_t stamp = h.stamp;
    int result = Clamping() ? KeepEarlierTimes(h, stamp, access) : 0;
    if (result == 0 && (stamp != 0 || access != 0)) {
        result = h.fd >= 0 ? HostFolder::SetFileTimes(h.fd, stamp, access)
                           : HostFolder::SetEntryTimes(h.dirFd, h.name.c_str(), stamp, access);
    }
    LastError = result == 0 ? 0 : DosErrorOf(-result, FileNotFound);
    return result == 0;
}

}  // namespace

bool FolderOpenFile(const FolderDriveRef& at, const char* rest, uint16_t& handle) {
    FolderParent parent;
    uint16_t error;
    if (!ResolveFolderParent(at, rest, parent, error)) return false;
    if (parent.lastLength == 0 || HasWildcardChars(parent.last, parent.lastLength)) return false;
    FolderListing* listing = KeptListing(at.drive, at.folder, parent.relative, error);
    if (listing == nullptr) return false;
    NamePattern pattern;
    MakeNamePattern(parent.last, parent.lastLength, TypedText(parent.last, parent.lastLength), pattern);
    const FolderEntry* entry = LookupEntry(*listing, pattern, OpenLookupMask);
    if (entry == nullptr) return false;
    int slot = 0;
    while (slot < MaxHandles && Handles[slot].used) ++slot;
    if (slot == MaxHandles) return false;
    FolderHandle& h = Handles[slot];
    h = FolderHandle();
    if (entry->viaLink) {
        const std::string path =
            parent.relative.empty() ? entry->hostName : parent.relative + "/" + entry->hostName;
        h.fd = OpenRegularFile(at.folder, path);
        if (h.fd < 0) return false;
    } else {
        h.dirFd = DirectoryFd(at, parent.relative);
        if (h.dirFd < 0) return false;
        h.name = entry->hostName;
    }
    h.used = true;
    handle = static_cast<uint16_t>(FirstHandle + slot);
    return true;
}

bool IsFolderHandle(uint16_t handle) { return handle >= FirstHandle && handle < FirstHandle + MaxHandles; }

bool FolderSetFileTime(uint16_t handle, uint16_t time, uint16_t date) {
    FolderHandle* h = Lookup(handle);
    if (h == nullptr) {
        LastError = InvalidHandle;
        return false;
    }
    if (TheFaultPlan.failSetTime != 0) {
        LastError = TheFaultPlan.failSetTime;
        return false;
    }
    h->stamp = (uint32_t(date) << 16) | time;
    return SetTimes(*h, 0);
}

bool FolderSetCreationTime(uint16_t handle, uint16_t, uint16_t) {
    if (Lookup(handle) == nullptr) {
        LastError = InvalidHandle;
        return false;
    }
    LastError = 0;
    return true;
}

bool FolderSetAccessDate(uint16_t handle, uint16_t date) {
    FolderHandle* h = Lookup(handle);
    if (h == nullptr) {
        LastError = InvalidHandle;
        return false;
    }
    return SetTimes(*h, (uint32_t(date) << 16) | (h->stamp & 0xFFFF));
}

bool FolderCloseFile(uint16_t handle) {
    FolderHandle* h = Lookup(handle);
    if (h == nullptr) return false;
    if (h->fd >= 0) close(h->fd);
    *h = FolderHandle();
    return !TheFaultPlan.failClose;
}

void CloseAllFolderHandles() {
    for (FolderHandle& h : Handles) {
        if (h.fd >= 0) close(h.fd);
        h = FolderHandle();
    }
    if (LastDirectory.fd >= 0) close(LastDirectory.fd);
    LastDirectory = KeptDirectory();
}
