// Whether the kernel has mounted a block device or an image file (through a loop device): such a
// drive is used read-only, so that the program never writes under a mounted file system.
#pragma once
#include <stddef.h>
#include <sys/stat.h>
#include <sys/types.h>

bool IsMountedByKernel(const struct stat& file);

// The devices (major:minor, third field) of the mounts listed in a /proc/self/mountinfo text.
size_t ParseMountedDevices(const char* text, dev_t* devices, size_t max);
