// Open, set time, close on a host folder drive. The file is opened beneath the folder and the
// set-time writes its modification time through the handle at once (the access time stays), so
// that a host error comes back as the set-time's DOS error. Folder handles have numbers of their
// own, above those of the FAT volumes' files.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "folder_listings.h"
#include "folder_path.h"
#include "folder_services.h"
#include "host_errors.h"
#include "platform/host/testing/fault_plan.h"

namespace {

constexpr uint16_t FirstHandle = 20;
constexpr int MaxHandles = 15;
constexpr uint16_t InvalidHandle = 6;
constexpr uint16_t FileNotFound = 2;
// Only files are opened: directories are left out of the lookup, as on FAT volumes.
constexpr uint8_t OpenLookupMask = AttrHidden | AttrSystem;

int Handles[MaxHandles] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
uint32_t Stamps[MaxHandles];   // the modification stamp each handle set last

int* Lookup(uint16_t handle) {
    if (!IsFolderHandle(handle)) return nullptr;
    int& fd = Handles[handle - FirstHandle];
    return fd >= 0 ? &fd : nullptr;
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

}  // namespace

bool FolderOpenFile(const FolderDriveRef& at, const char* rest, uint16_t& handle) {
    FolderParent parent;
    uint16_t error;
    if (!ResolveFolderParent(at, rest, parent, error)) return false;
    if (parent.lastLength == 0 || HasWildcardChars(parent.last, parent.lastLength)) return false;
    FolderListing* listing = KeptListing(at.drive, at.folder, parent.relative, error);
    if (listing == nullptr) return false;
    uint8_t tmpl[ShortNameSize];
    MakeTemplate(parent.last, parent.lastLength, tmpl);
    const FolderEntry* entry = LookupEntry(*listing, tmpl, OpenLookupMask);
    if (entry == nullptr) return false;
    int slot = 0;
    while (slot < MaxHandles && Handles[slot] >= 0) ++slot;
    if (slot == MaxHandles) return false;
    const std::string path = parent.relative.empty() ? entry->hostName : parent.relative + "/" + entry->hostName;
    const int fd = OpenRegularFile(at.folder, path);
    if (fd < 0) return false;
    Handles[slot] = fd;
    handle = static_cast<uint16_t>(FirstHandle + slot);
    return true;
}

bool IsFolderHandle(uint16_t handle) { return handle >= FirstHandle && handle < FirstHandle + MaxHandles; }

bool FolderSetFileTime(uint16_t handle, uint16_t time, uint16_t date) {
    const int* fd = Lookup(handle);
    if (fd == nullptr) {
        LastError = InvalidHandle;
        return false;
    }
    if (TheFaultPlan.failSetTime != 0) {
        LastError = TheFaultPlan.failSetTime;
        return false;
    }
    const uint32_t stamp = (uint32_t(date) << 16) | time;
    Stamps[fd - Handles] = stamp;
    const int result = HostFolder::SetModificationTime(*fd, stamp);
    LastError = result == 0 ? 0 : DosErrorOf(-result, FileNotFound);
    return result == 0;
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
    const int* fd = Lookup(handle);
    if (fd == nullptr) {
        LastError = InvalidHandle;
        return false;
    }
    const uint32_t stamp = Stamps[fd - Handles];
    const uint32_t access = (uint32_t(date) << 16) | (stamp & 0xFFFF);
    const int result = HostFolder::SetFileTimes(*fd, stamp, access);
    LastError = result == 0 ? 0 : DosErrorOf(-result, FileNotFound);
    return result == 0;
}

bool FolderCloseFile(uint16_t handle) {
    int* fd = Lookup(handle);
    if (fd == nullptr) return false;
    close(*fd);
    *fd = -1;
    return !TheFaultPlan.failClose;
}

void CloseAllFolderHandles() {
    for (int& fd : Handles) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}
