// DOS path syntax: an optional drive letter, then components separated by "\" or "/". Wildcards
// are allowed only in the last component.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "dos_names.h"

constexpr uint16_t PathNotFoundError = 3;

inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// The drive a path names (0 = A): its letter and colon, else `currentDrive`. `rest` is what
// follows. False with error 3 for a letter outside A-Z.
bool SplitDrive(const char* path, uint8_t currentDrive, uint8_t& drive, const char*& rest, uint16_t& error);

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
