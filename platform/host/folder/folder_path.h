// DOS paths on a host folder drive: the components are the short names that the listings show,
// walked from the folder's root or from the drive's current directory. "." and ".." are the
// entries that a subfolder shows; the root has neither, so no path ever leaves the folder.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "folder_access.h"

// The folder drive a path is resolved on: its number (0 = A), the folder it maps and its current
// directory (host path below the folder, "" = its root).
struct FolderDriveRef {
    uint8_t drive;
    const HostFolder& folder;
    const std::string& currentDir;
};

struct FolderParent {
    std::string relative;        // host path of the directory that holds the last component
    const char* last = nullptr;  // the last component, as typed
    size_t lastLength = 0;
};

// `rest` is the path after its drive. On failure `error` is the DOS error: 3 (path not found),
// or what the host said of a folder that cannot be read.
bool ResolveFolderParent(const FolderDriveRef& at, const char* rest, FolderParent& out, uint16_t& error);
// A whole path that names a directory, the last component included.
bool ResolveFolderDirectory(const FolderDriveRef& at, const char* rest, std::string& relative,
                            uint16_t& error);
