/*
 * Lists a host folder as DOS entries, opens paths below it and converts between host times and
 * packed DOS stamps. Lookups go through OpenBeneathRoot, relative to the descriptor that Open
 * keeps until the destructor, so Open must succeed first. List collects the names, sorts them,
 * reads each entry's state and only then assigns short names. Failures come back as false or as a
 * negative errno.
 */
#include "folder_access.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "short_names.h"

namespace {

constexpr uint32_t FirstStamp = (0u << 25) | (1u << 21) | (1u << 16);                 // 1.1.1980 00:00:00
constexpr uint32_t LastStamp = (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;

// Packs a local time with the date in the high word. 1 March 2024 13:45:31 gives date 5861h (44,
// 3, 1) and time 6DAFh (13, 45, 15), since seconds are stored halved. A leap second of 60 is taken
// as 59. The year must lie in 1980 to 2107, which StampOf checks first.
uint32_t Pack(const struct tm& t) {
    const uint32_t date = (static_cast<uint32_t>(t.tm_year + 1900 - 1980) << 9) |
                          (static_cast<uint32_t>(t.tm_mon + 1) << 5) | static_cast<uint32_t>(t.tm_mday);
    const uint32_t time = (static_cast<uint32_t>(t.tm_hour) << 11) |
                          (static_cast<uint32_t>(t.tm_min) << 5) |
                          static_cast<uint32_t>(std::min(t.tm_sec, 59) / 2);
    return (date << 16) | time;
}

// openat2 with RESOLVE_BENEATH: neither "..", nor an absolute link, nor any link can take the
// lookup out of the root. Kernels without it get a walk that follows no link at all.
int OpenBeneathRoot(int root, const std::string& relative, int flags) {
    // An empty path would fail with ENOENT, so the root is opened as ".".
    const char* path = relative.empty() ? "." : relative.c_str();
    struct open_how how = {};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, root, path, &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // Only a missing system call leads to the fallback; a lookup that openat2 itself refused must
    // stay refused.
    if (errno != ENOSYS) return -errno;
    if (relative.find("..") != std::string::npos) return -EXDEV;
    const int r = openat(root, path, flags | O_CLOEXEC | O_NOFOLLOW);
    return r >= 0 ? r : -errno;
}

}  // namespace

bool HostFolder::Open(const char* path) {
    rootFd_ = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return rootFd_ >= 0;
}

HostFolder::~HostFolder() {
    if (rootFd_ >= 0) close(rootFd_);
}

uint32_t HostFolder::StampOf(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm local;
    // The conversion fails when the year does not fit, so the sign tells which end of the range to
    // use.
    if (localtime_r(&t, &local) == nullptr) return seconds < 0 ? FirstStamp : LastStamp;
    if (local.tm_year + 1900 < 1980) return FirstStamp;
    if (local.tm_year + 1900 > 2107) return LastStamp;
    return Pack(local);
}

bool HostFolder::List(const std::string& relative, std::vector<FolderEntry>& entries) const {
    entries.clear();
    const int fd = OpenBeneathRoot(rootFd_, relative, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    // On success the directory stream owns fd and closedir closes it; only on failure must it be
    // closed here.
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return false;
    }
    std::vector<std::string> names;
    while (const struct dirent* d = readdir(dir)) {
        const std::string name = d->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    // AssignShortNames numbers aliases in this order, so the same names get the same aliases
    // whatever order readdir returns.
    std::sort(names.begin(), names.end());

    std::vector<FolderEntry> found;
    for (const std::string& name : names) {
        const std::string path = relative.empty() ? name : relative + "/" + name;
        // O_PATH needs no read permission on the entry and does not start a device or wait on a
        // pipe. A link that was followed is described by its target; a link opened as itself fails
        // the type test below.
        const int entryFd = OpenBeneathRoot(rootFd_, path, O_PATH);
        if (entryFd < 0) continue;  // a link out of the folder, or gone meanwhile
        struct stat st;
        const bool ok = fstat(entryFd, &st) == 0;
        close(entryFd);
        if (!ok || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) continue;
        FolderEntry e;
        e.hostName = name;
        e.attr = S_ISDIR(st.st_mode) ? 0x10 : 0x20;
        // This goes by the owner's write bit, not by whether this process may write.
        if (!(st.st_mode & S_IWUSR)) e.attr |= 0x01;
        e.stamp = StampOf(st.st_mtim.tv_sec);
        // A file of 5 GB shows as FFFFFFFFh instead of wrapping to a small size.
        e.size = S_ISDIR(st.st_mode) ? 0
                 : static_cast<uint32_t>(std::min<int64_t>(st.st_size, 0xFFFFFFFF));
        found.push_back(e);
    }
    // Names are assigned after the filtering, so an entry that was left out takes no short name
    // from the others.
    std::vector<std::string> hostNames;
    for (const FolderEntry& e : found) hostNames.push_back(e.hostName);
    const std::vector<std::string> shortNames = AssignShortNames(hostNames);
    for (size_t i = 0; i < found.size(); ++i) found[i].shortName = shortNames[i];

    if (!relative.empty()) {
        // A subfolder shows "." and ".." as a FAT directory does: the folder and its parent.
        const size_t slash = relative.rfind('/');
        const std::string parent = slash == std::string::npos ? "" : relative.substr(0, slash);
        entries.push_back({".", ".", 0x10, FolderStamp(relative), 0});
        entries.push_back({"..", "..", 0x10, FolderStamp(parent), 0});
    }
    entries.insert(entries.end(), found.begin(), found.end());
    return true;
}

// A folder that cannot be opened or read gets the earliest stamp, so its "." or ".." entry still
// appears in the listing.
uint32_t HostFolder::FolderStamp(const std::string& relative) const {
    struct stat st;
    const int fd = OpenBeneathRoot(rootFd_, relative, O_PATH);
    const bool ok = fd >= 0 && fstat(fd, &st) == 0;
    if (fd >= 0) close(fd);
    return ok ? StampOf(st.st_mtim.tv_sec) : FirstStamp;
}

int HostFolder::OpenBeneath(const std::string& relative, int flags) const {
    return OpenBeneathRoot(rootFd_, relative, flags);
}

int HostFolder::SetModificationTime(int fd, uint32_t stamp) {
    struct tm t = {};
    const uint16_t date = static_cast<uint16_t>(stamp >> 16);
    const uint16_t time = static_cast<uint16_t>(stamp);
    t.tm_year = (date >> 9) + 1980 - 1900;
    t.tm_mon = ((date >> 5) & 15) - 1;
    t.tm_mday = date & 31;
    t.tm_hour = time >> 11;
    t.tm_min = (time >> 5) & 63;
    t.tm_sec = (time & 31) * 2;
    // The stamp is local time without a daylight saving mark, so mktime has to work out which
    // applies on that date.
    t.tm_isdst = -1;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = mktime(&t);
    times[1].tv_nsec = 0;
    return futimens(fd, times) == 0 ? 0 : -errno;
}
