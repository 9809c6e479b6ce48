#include "folder_access.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "platform/host/preview/preview.h"
#include "platform/host/process/host_report.h"
#include "platform/host/rules/dos_names.h"
#include "platform/host/rules/long_names.h"
#include "platform/host/testing/fault_plan.h"
#include "platform/byte_order.h"
#include "platform/dos_records.h"
#include "platform/dos_stamp.h"
#include "short_names.h"

namespace {

constexpr uint32_t FirstStamp = (0u << 25) | (1u << 21) | (1u << 16);  // 1.1.1980 00:00:00
constexpr uint32_t LastStamp = (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
constexpr int Openat2Retries = 8;  // EAGAIN: a rename raced with the lookup

// A leap second (60) is taken as 59, the last second a stamp can hold.
uint32_t Pack(const struct tm& t) {
    DateTimeFields f;
    f.year = static_cast<uint16_t>(t.tm_year + 1900);
    f.month = static_cast<uint16_t>(t.tm_mon + 1);
    f.day = static_cast<uint16_t>(t.tm_mday);
    f.hour = static_cast<uint16_t>(t.tm_hour);
    f.minute = static_cast<uint16_t>(t.tm_min);
    f.second = static_cast<uint16_t>(std::min(t.tm_sec, 59));
    return PackDateTime(f);
}

// Without openat2 (kernels before 5.6) the path is walked one component at a time and no link
// is followed at all, so nothing can lead out of the root either.
int WalkBeneath(int root, const std::string& relative, int flags) {
    if (relative.empty()) {
        const int fd = openat(root, ".", flags | O_CLOEXEC);
        return fd >= 0 ? fd : -errno;
    }
    int dir = root;
    size_t at = 0;
    for (;;) {
        const size_t slash = relative.find('/', at);
        const std::string part =
            relative.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        const bool last = slash == std::string::npos;
        int fd = -EXDEV;
        if (!part.empty() && part != "." && part != "..") {
            fd =
                openat(dir, part.c_str(),
                       last ? flags | O_NOFOLLOW | O_CLOEXEC : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) fd = -errno;
        }
        if (dir != root) close(dir);
        if (fd < 0 || last) return fd;
        dir = fd;
        at = slash + 1;
    }
}

// openat2 with RESOLVE_BENEATH: neither "..", nor an absolute link, nor any link can take the
// lookup out of the root; links that stay beneath it are followed.
int OpenBeneathRoot(int root, const std::string& relative, int flags) {
    if (TheFaultPlan.noOpenat2) return WalkBeneath(root, relative, flags);
    const char* path = relative.empty() ? "." : relative.c_str();
    struct open_how how = {};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0;; ++attempt) {
        const long fd = syscall(SYS_openat2, root, path, &how, sizeof how);
        if (fd >= 0) return static_cast<int>(fd);
        if (errno == ENOSYS) return WalkBeneath(root, relative, flags);
        if (errno != EAGAIN || attempt == Openat2Retries) return -errno;
    }
}

std::string Join(const std::string& relative, const std::string& name) {
    return relative.empty() ? name : relative + "/" + name;
}

void FillDirEntry(FolderEntry& e) {
    memset(e.dirEntry, 0, sizeof e.dirEntry);
    MakeTemplate(e.shortName.data(), e.shortName.size(), e.dirEntry);
    // A name that begins with E5h (code page 437's sigma) is kept as 05h, as FAT keeps it: E5h
    // there marks a deleted entry.
    if (e.dirEntry[0] == DirEntry::DeletedMark) e.dirEntry[0] = DirEntry::StandsForE5;
    e.dirEntry[DirEntry::AttrOffset] = e.attr;
    StoreDword(e.dirEntry + DirEntry::TimeOffset, e.stamp);
    StoreDword(e.dirEntry + DirEntry::SizeOffset, e.size);
}

bool LinksBackLeftOut = false;

FolderEntry DotEntry(const char* name, uint32_t stamp) {
    FolderEntry e;
    e.hostName = e.shortName = name;
    e.attr = 0x10;
    e.stamp = stamp;
    e.size = 0;
    FillDirEntry(e);
    return e;
}

}  // namespace

int HostFolder::Open(const char* path) {
    // O_PATH: a folder that may be searched but not read still serves /i and /t; its listing
    // is what fails then.
    rootFd_ = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    return rootFd_ >= 0 ? 0 : -errno;
}

HostFolder::~HostFolder() {
    if (rootFd_ >= 0) close(rootFd_);
}

uint32_t HostFolder::StampOf(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm local;
    if (localtime_r(&t, &local) == nullptr) return seconds < 0 ? FirstStamp : LastStamp;
    if (local.tm_year + 1900 < 1980) return FirstStamp;
    if (local.tm_year + 1900 > 2107) return LastStamp;
    return Pack(local);
}

int HostFolder::List(const std::string& relative, std::vector<FolderEntry>& entries) const {
    entries.clear();
    const int fd = OpenBeneathRoot(rootFd_, relative, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return fd;
    struct stat self;
    DIR* dir = fstat(fd, &self) == 0 ? fdopendir(fd) : nullptr;
    ShowUnwrittenTimes(self);
    if (dir == nullptr) {
        const int error = errno;
        close(fd);
        return -error;
    }
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const struct dirent* d = readdir(dir);
        if (d == nullptr) break;
        const std::string name = d->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    if (errno != 0) {
        const int error = errno;
        closedir(dir);
        return -error;
    }
    std::sort(names.begin(), names.end());

    std::vector<FolderEntry> found;
    found.reserve(names.size());
    for (const std::string& name : names) {
        struct stat st;
        if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        const bool viaLink = S_ISLNK(st.st_mode);
        if (viaLink) {
            // A link shows as what it leads to, and only when that lies beneath the root.
            const int target = OpenBeneathRoot(rootFd_, Join(relative, name), O_PATH);
            if (target < 0) continue;
            const bool ok = fstat(target, &st) == 0;
            close(target);
            if (!ok) continue;
        }
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
        if (viaLink && LinksBackLeftOut && S_ISDIR(st.st_mode) && IsSelfOrAbove(relative, self, st)) {
            static std::set<std::string> Noted;
            const std::string link = Join(relative, name);
            if (Noted.insert(link).second)
                HostReport("%s leads back to a folder it lies in: not entered", link.c_str());
            continue;
        }
        ShowUnwrittenTimes(st);  // a dry run's own stamps
        FolderEntry e;
        e.hostName = name;
        if (!FromUtf8(name, e.longName)) e.longName.clear();
        e.viaLink = viaLink;
        e.attr = S_ISDIR(st.st_mode) ? 0x10 : 0x20;
        if (!(st.st_mode & S_IWUSR)) e.attr |= 0x01;
        e.stamp = StampOf(st.st_mtim.tv_sec);
        e.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint32_t>(std::min<int64_t>(st.st_size, 0xFFFFFFFF));
        found.push_back(std::move(e));
    }
    closedir(dir);

    std::vector<std::string> hostNames;
    hostNames.reserve(found.size());
    for (const FolderEntry& e : found) hostNames.push_back(e.hostName);
    const std::vector<std::string> shortNames = AssignShortNames(hostNames);
    for (size_t i = 0; i < found.size(); ++i) {
        found[i].shortName = shortNames[i];
        FillDirEntry(found[i]);
    }

    if (!relative.empty()) {
        // A subfolder shows "." and ".." as a FAT directory does: the folder and its parent.
        const size_t slash = relative.rfind('/');
        const std::string parent = slash == std::string::npos ? "" : relative.substr(0, slash);
        entries.push_back(DotEntry(".", StampOf(self.st_mtim.tv_sec)));
        entries.push_back(DotEntry("..", FolderStamp(parent)));
    }
    entries.insert(entries.end(), std::make_move_iterator(found.begin()),
                   std::make_move_iterator(found.end()));
    return 0;
}

void HostFolder::LeaveOutLinksBack(bool leaveOut) { LinksBackLeftOut = leaveOut; }

bool HostFolder::IsSelfOrAbove(const std::string& relative, const struct stat& self,
                               const struct stat& target) const {
    const auto same = [&target](const struct stat& st) {
        return st.st_dev == target.st_dev && st.st_ino == target.st_ino;
    };
    if (same(self)) return true;
    // The folders above: the root, then each part of the path before the last.
    for (size_t end = 0; end != std::string::npos && end < relative.size();
         end = relative.find('/', end + 1)) {
        struct stat above;
        const int fd = OpenBeneathRoot(rootFd_, relative.substr(0, end), O_PATH);
        const bool ok = fd >= 0 && fstat(fd, &above) == 0;
        if (fd >= 0) close(fd);
        if (ok && same(above)) return true;
    }
    return false;
}

uint32_t HostFolder::FolderStamp(const std::string& relative) const {
    struct stat st;
    const int fd = OpenBeneathRoot(rootFd_, relative, O_PATH);
    const bool ok = fd >= 0 && fstat(fd, &st) == 0;
    if (fd >= 0) close(fd);
    if (ok) ShowUnwrittenTimes(st);
    return ok ? StampOf(st.st_mtim.tv_sec) : FirstStamp;
}

int HostFolder::OpenBeneath(const std::string& relative, int flags) const {
    return OpenBeneathRoot(rootFd_, relative, flags);
}

namespace {

time_t LocalSecondsOf(uint32_t stamp);

// A packed DOS stamp as host seconds, read as local time; -1 when it names no time. A run sets one
// stamp on many files: the last conversion is kept (mktime looks at the zone file each time).
time_t HostSecondsOf(uint32_t stamp) {
    static uint32_t lastStamp = 0;
    static time_t lastSeconds = -1;
    if (stamp != lastStamp || lastSeconds == static_cast<time_t>(-1)) {
        lastSeconds = LocalSecondsOf(stamp);
        lastStamp = stamp;
    }
    return lastSeconds;
}

time_t LocalSecondsOf(uint32_t stamp) {
    const DateTimeFields f = UnpackDateTime(stamp);
    struct tm t = {};
    t.tm_year = f.year - 1900;
    t.tm_mon = f.month - 1;
    t.tm_mday = f.day;
    t.tm_hour = f.hour;
    t.tm_min = f.minute;
    t.tm_sec = f.second;
    t.tm_isdst = -1;  // whichever offset holds on that day
    return mktime(&t);
}

}  // namespace

namespace {

// A packed stamp as a time for utimensat; 0 leaves the time as it is. False for a stamp that
// names no time.
bool TimeFor(uint32_t stamp, struct timespec& time) {
    time.tv_sec = 0;
    time.tv_nsec = UTIME_OMIT;
    if (stamp == 0) return true;
    time.tv_sec = HostSecondsOf(stamp);
    time.tv_nsec = 0;
    return time.tv_sec != static_cast<time_t>(-1);
}

}  // namespace

int HostFolder::SetModificationTime(int fd, uint32_t stamp) { return SetFileTimes(fd, stamp, 0); }

int HostFolder::SetFileTimes(int fd, uint32_t stamp, uint32_t accessStamp) {
    struct timespec times[2];
    if (!TimeFor(accessStamp, times[0]) || !TimeFor(stamp, times[1])) return -EINVAL;
    return SetTimes(fd, times);
}

int HostFolder::SetEntryTimes(int dirFd, const char* name, uint32_t stamp, uint32_t accessStamp) {
    struct timespec times[2];
    if (!TimeFor(accessStamp, times[0]) || !TimeFor(stamp, times[1])) return -EINVAL;
    if (WritesNothing()) {
        struct stat st;
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return -errno;
        if (const int refused = RefusalOfTimes(dirFd, st)) return refused;
        KeepUnwrittenTimes(st, times);
        return 0;
    }
    return utimensat(dirFd, name, times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

// What the kernel would answer a change of these times, for a run that writes nothing: a
// read-only file system refuses it, and so does a file of another owner (explicit times need
// the owner or root). --check judges the times alone, as it judges a read-only image.
int HostFolder::RefusalOfTimes(int fd, const struct stat& st) {
    if (JudgingOnly()) return 0;
    struct statvfs vfs;
    if (fstatvfs(fd, &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) return -EROFS;
    const uid_t me = geteuid();
    if (me != 0 && me != st.st_uid) return -EPERM;
    return 0;
}

bool HostFolder::IsLaterThan(const struct timespec& time, uint32_t stamp) {
    const time_t seconds = HostSecondsOf(stamp);
    if (seconds == static_cast<time_t>(-1)) return true;
    return time.tv_sec > seconds || (time.tv_sec == seconds && time.tv_nsec > 0);
}

int HostFolder::SetTimes(int fd, const struct timespec times[2]) {
    if (WritesNothing()) {
        struct stat st;
        if (fstat(fd, &st) != 0) return -errno;
        if (const int refused = RefusalOfTimes(fd, st)) return refused;
        KeepUnwrittenTimes(st, times);
        return 0;
    }
    if (futimens(fd, times) == 0) return 0;
    if (errno != EBADF) return -errno;
    // An O_PATH descriptor (a file we may not read): through the descriptor all the same.
    if (utimensat(fd, "", times, AT_EMPTY_PATH) == 0) return 0;
    if (errno != EINVAL && errno != ENOENT) return -errno;
    char path[40];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return utimensat(AT_FDCWD, path, times, 0) == 0 ? 0 : -errno;
}
