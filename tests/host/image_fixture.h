// The images of the in-process host tests: a folder of the suite's own where mkfs.fat and mtools
// build the base images once, and a fresh copy of a base image mapped as drive C: for each test.
#pragma once
#include <stdlib.h>

#include <string>

#include "platform/host/drives/drive_setup.h"

// An empty FAT16 volume of 8192 sectors, the same bytes on every run.
inline std::string MakeFat16(const std::string& name) {
    return "mkfs.fat -C -F 16 -s 1 -i 1234ABCD --invariant " + name + " 8192 >/dev/null";
}

// A new folder named from `prefix`, where `script` has run (with MTOOLS_SKIP_CHECK=1, TZ=UTC).
// Empty when either failed.
inline std::string MakeImageFolder(const char* prefix, const std::string& script) {
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) return "";
    const std::string run = "cd " + pattern + " && export MTOOLS_SKIP_CHECK=1 TZ=UTC && " + script;
    return system(run.c_str()) == 0 ? pattern : "";
}

inline bool RemoveImageFolder(const std::string& folder) { return system(("rm -rf " + folder).c_str()) == 0; }

// Copies `base` over `work` and maps `work` as drive C:, the only drive.
inline bool MapFreshCopy(const std::string& base, const std::string& work) {
    ResetDrives();
    if (system(("cp " + base + " " + work).c_str()) != 0) return false;
    HostOptions options;
    options.drives[0] = {'C', work.c_str()};
    options.driveCount = 1;
    return ConfigureDrives(options);
}
