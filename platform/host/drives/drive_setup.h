// Setting up the drive table from the host options: --drive, --image, --cd, and the reset
// between in-process runs.
#pragma once
#include "platform/host/process/host_options.h"

// Opens and validates every mapped drive and sets the current drive and directory (--cd, else
// C:\ or the first mapped drive). Without any mapping, C: is the current host folder. On a
// problem it prints "kronset: ..." to stderr and returns false.
bool ConfigureDrives(const HostOptions& options);
// Closes every image and empties the table (between in-process test runs).
void ResetDrives();
