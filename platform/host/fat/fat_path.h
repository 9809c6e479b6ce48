// DOS paths on a FAT volume: the components after the drive, walked from the root (leading
// separator) or from the drive's current directory. "." and ".." are looked up as the directory
// entries they are.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "directory.h"
#include "platform/host/rules/path_syntax.h"

struct ParentPath {
    DirRef dir;                  // the directory that holds the last component
    const char* last = nullptr;  // the last component, as typed
    size_t lastLength = 0;
};

// Resolves everything but the last component of `rest`, the path after its drive, on the volume
// of `current`, the drive's current directory. On failure `error` is the DOS error: 3 (path not
// found) or 150 + a critical-error code.
bool ResolveParent(const DirRef& current, const char* rest, ParentPath& out, uint16_t& error);
// Resolves a whole path that names a directory (the last component included, if any).
bool ResolveDirectory(const DirRef& current, const char* rest, DirRef& dir, uint16_t& error);
