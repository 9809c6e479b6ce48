// The process's standard streams: descriptors 0, 1 and 2, and whole writes to them.
#pragma once
#include <stddef.h>

// Opens each of descriptors 0, 1 and 2 that the caller left closed on /dev/null, so that nothing
// the run opens later (an image, a device, a folder) becomes a standard stream and receives its
// output. False when /dev/null cannot be opened: the run must not go on.
bool OpenStandardStreams();

// Writes all of `bytes` to `fd`: a signal (EINTR), a short write or a full non-blocking pipe only
// delays it. Returns 0, or the errno of the failure. Safe in a signal handler.
int WriteFully(int fd, const char* bytes, size_t length);
