/*
 * Decides whether a block device or image file is mounted, by taking device numbers from
 * /proc/self/mountinfo and asking sysfs how they relate to the file. A block device is matched
 * against the mounted device or its parent disk, any other file against the file behind a loop
 * device. Nothing is kept between calls.
 */
#include "mount_check.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

bool ReadWholeFile(const char* path, std::string& text) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char chunk[4096];
    ssize_t n;
    text.clear();
    while ((n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
    close(fd);
    // Zero is the end of the file; a negative count is a failed read, after which `text` may hold
    // only a part.
    return n == 0;
}

std::string SysfsDir(dev_t device) {
    return "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

// The whole-disk device of a partition ("8:0" in the parent's dev file), or 0.
dev_t ParentDevice(dev_t device) {
    std::string text;
    // The sysfs entry is a symbolic link, so ".." is taken from its target: for a partition, the
    // disk's own directory.
    if (!ReadWholeFile((SysfsDir(device) + "/../dev").c_str(), text)) return 0;
    unsigned maj = 0, min = 0;
    if (sscanf(text.c_str(), "%u:%u", &maj, &min) != 2) return 0;
    return makedev(maj, min);
}

// True when `device` is a loop device (or a partition of one) backed by `file`.
bool LoopBacksFile(dev_t device, const struct stat& file) {
    const std::string dir = SysfsDir(device);
    for (const char* sub : {"/loop/backing_file", "/../loop/backing_file"}) {
        std::string text;
        if (!ReadWholeFile((dir + sub).c_str(), text)) continue;
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        struct stat backing;
        // Device and inode are compared, not paths, so another spelling of the path or a hard link
        // still matches.
        if (stat(text.c_str(), &backing) == 0 && backing.st_dev == file.st_dev &&
            backing.st_ino == file.st_ino) {
            return true;
        }
    }
    return false;
}

}  // namespace

size_t ParseMountedDevices(const char* text, dev_t* devices, size_t max) {
    size_t count = 0;
    const char* line = text;
    while (*line != 0 && count < max) {
        // Skip the mount id and the parent id, then read major:minor.
        const char* p = line;
        // In "36 35 98:0 / /mnt" two rounds leave `p` at "98:0"; a newline ends them early on a
        // short line.
        for (int field = 0; field < 2 && *p != 0 && *p != '\n'; ++field) {
            while (*p != 0 && *p != ' ' && *p != '\n') ++p;
            while (*p == ' ') ++p;
        }
        unsigned maj = 0, min = 0;
        if (sscanf(p, "%u:%u", &maj, &min) == 2) devices[count++] = makedev(maj, min);
        while (*line != 0 && *line != '\n') ++line;
        if (*line == '\n') ++line;
    }
    return count;
}

bool IsMountedByKernel(const struct stat& file) {
    std::string text;
    if (!ReadWholeFile("/proc/self/mountinfo", text)) return false;
    std::vector<dev_t> devices(4096);
    devices.resize(ParseMountedDevices(text.c_str(), devices.data(), devices.size()));
    for (const dev_t device : devices) {
        if (major(device) == 0) continue;  // tmpfs, overlay and the like: no block device
        if (S_ISBLK(file.st_mode)) {
            // With 8:1 mounted, opening either 8:1 or its whole disk 8:0 counts as mounted.
            if (device == file.st_rdev || ParentDevice(device) == file.st_rdev) return true;
        } else if (LoopBacksFile(device, file)) {
            return true;
        }
    }
    return false;
}
