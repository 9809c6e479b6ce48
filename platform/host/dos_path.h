// DOS path names: an optional drive letter, then components separated by "\" or "/", walked from
// the root (leading separator) or from the drive's current directory. "." and ".." are looked up
// as the directory entries they are. Wildcards are allowed only in the last component.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "directory.h"
#include "dos_names.h"

constexpr uint16_t PathNotFoundError = 3;

inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// The drive a path names (0 = A): its letter and colon, else the current drive. `rest` is what
// follows. False with error 3 for a letter outside A-Z.
bool SplitDrive(const char* path, uint8_t& drive, const char*& rest, uint16_t& error);

// Walks the components of `p` that name directories, every one but the last, through
// `descend(name, length, error)`; then `last` is the last component. An empty component or
// one with a wildcard never reaches `descend`: path not found.
template <typename Descend>
bool WalkDirectories(const char* p, Descend&& descend, const char*& last, size_t& lastLength,
                     uint16_t& error) {
    for (;;) {
        const char* end = p;
        while (*end != 0 && !IsPathSeparator(*end)) ++end;
        const size_t length = static_cast<size_t>(end - p);
        if (*end == 0) {
            last = p;
            lastLength = length;
            return true;
        }
        if (length == 0 || HasWildcardChars(p, length)) {
            error = PathNotFoundError;
            return false;
        }
        if (!descend(p, length, error)) return false;
        p = end + 1;
    }
}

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
