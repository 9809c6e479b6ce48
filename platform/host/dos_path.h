// DOS path names: an optional drive letter, then components separated by "\" or "/", walked from
// the root (leading separator) or from the drive's current directory. "." and ".." are looked up
// as the directory entries they are. Wildcards are allowed only in the last component.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "directory.h"

struct ParentPath {
    uint8_t drive = 0;          // 0 = A
    DirRef dir;                 // the directory that holds the last component
    const char* last = nullptr; // the last component, as typed
    size_t lastLength = 0;
};

// Resolves everything but the last component. On failure `error` is the DOS error: 3 (path not
// found, also for a drive that is not mapped) or 150 + a critical-error code.
bool ResolveParent(const char* path, ParentPath& out, uint16_t& error);
// Resolves a whole path that names a directory (the last component included, if any).
bool ResolveDirectory(const char* path, uint8_t& drive, DirRef& dir, uint16_t& error);
