// The drives the Linux front end serves.
#pragma once
#include "host_options.h"

// Opens and checks every mapped drive and sets the current drive and directory. On a problem it
// reports on standard error and returns false.
bool ConfigureDrives(const HostOptions& options);
