// Host folders served as a drive: listing with DOS names, attributes and stamps, opening beneath
// the mapped folder only, and setting a file's modification time.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct FolderEntry {
    std::string hostName;    // the name in the host folder ("." and ".." for those)
    std::string shortName;   // the name DOS sees
    uint8_t attr;            // 10h folder, 20h file, 01h added when not writable
    uint32_t stamp;          // modification time, local, clamped to the FAT range
    uint32_t size;
};

class HostFolder {
public:
    // Opens the folder that the drive maps. False when it is not a folder that can be read.
    bool Open(const char* path);
    ~HostFolder();

    // The entries of the directory `relative` (host path below the root, "" for the root),
    // sorted by host name; a subfolder begins with "." and "..". Entries that are neither
    // files nor folders, and links that lead out of the folder, are left out.
    bool List(const std::string& relative, std::vector<FolderEntry>& entries) const;

    // Opens `relative` for reading, never leaving the root (".." and links included). Returns a
    // descriptor, or -errno.
    int OpenBeneath(const std::string& relative, int flags) const;

    // Sets the modification time of an open file to the packed DOS stamp; the access time stays.
    static int SetModificationTime(int fd, uint32_t stamp);

    // The packed DOS stamp of a host time, local, clamped to 1980-01-01 .. 2107-12-31 23:59:58.
    static uint32_t StampOf(int64_t seconds);

private:
    uint32_t FolderStamp(const std::string& relative) const;

    int rootFd_ = -1;
};
