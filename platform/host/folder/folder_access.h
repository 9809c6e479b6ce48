// Host folders served as a drive: listing with DOS names, attributes and stamps, opening beneath
// the mapped folder only, and setting a file's modification time.
#pragma once
#include <stdint.h>
#include <sys/stat.h>
#include <time.h>

#include <string>
#include <vector>

struct FolderEntry {
    std::string hostName;     // the name in the host folder ("." and ".." for those)
    std::string shortName;    // the name DOS sees
    std::u32string longName;  // the host name as characters: empty when it is not UTF-8, or "."
    uint8_t attr;             // 10h folder, 20h file, 01h added when the owner may not write
    uint32_t stamp;           // modification time, local, clamped to the FAT range
    uint32_t size;
    bool viaLink = false;  // a symbolic link (that leads to a place beneath the root)
    // The entry as a FAT directory holds it (8 + 3 name, attribute, time and date words, size),
    // so that the searches judge it with the very code they use on FAT volumes.
    uint8_t dirEntry[32];
};

class HostFolder {
public:
    HostFolder() = default;
    HostFolder(const HostFolder&) = delete;
    HostFolder& operator=(const HostFolder&) = delete;
    ~HostFolder();

    // Opens the folder that the drive maps. Returns 0, or -errno when it is not a folder.
    int Open(const char* path);

    // The entries of the directory `relative` (host path below the root, "" for the root),
    // sorted by host name; a subfolder begins with "." and "..". Entries that are neither
    // files nor folders, and links that lead out of the folder, are left out. Returns 0 or -errno.
    int List(const std::string& relative, std::vector<FolderEntry>& entries) const;

    // A walk down the tree (--recursive) enters each folder once: while it is set, a link that
    // leads to the folder that holds it or to a folder above it is left out of the listing, with
    // a note, so that a walk through it neither runs in a circle nor meets one folder twice.
    static void LeaveOutLinksBack(bool leaveOut);

    // Opens `relative`, never leaving the root (".." and links included). Returns a
    // descriptor, or -errno.
    int OpenBeneath(const std::string& relative, int flags) const;

    // Sets the modification time of an open file to the packed DOS stamp, read as local time;
    // the access time stays. `fd` may be an O_PATH descriptor. Returns 0 or -errno.
    static int SetModificationTime(int fd, uint32_t stamp);
    // The same, and the access time to `accessStamp` with it. A stamp of 0 leaves its time as
    // it is.
    static int SetFileTimes(int fd, uint32_t stamp, uint32_t accessStamp);
    // The same for the entry `name` (one component, never a link: a link there is not
    // followed) of the directory `dirFd`, in one system call. Returns 0 or -errno.
    static int SetEntryTimes(int dirFd, const char* name, uint32_t stamp, uint32_t accessStamp);
    // Whether the host time `time` is later than the packed DOS stamp read as local time (a stamp
    // that names no time counts as earlier, so that setting it reports the fault).
    static bool IsLaterThan(const struct timespec& time, uint32_t stamp);

    // The packed DOS stamp of a host time, local, clamped to 1980-01-01 .. 2107-12-31 23:59:58.
    static uint32_t StampOf(int64_t seconds);

private:
    // futimens, or for an O_PATH descriptor the same through its path.
    static int SetTimes(int fd, const struct timespec times[2]);
    // For a run that writes nothing: -errno of the refusal the kernel would give, or 0.
    static int RefusalOfTimes(int fd, const struct stat& st);
    uint32_t FolderStamp(const std::string& relative) const;
    // Whether the folder `target` is `self` (the folder `relative`) or one of the folders above it.
    bool IsSelfOrAbove(const std::string& relative, const struct stat& self, const struct stat& target) const;

    int rootFd_ = -1;
};
