// The changed bytes of many directory entries stored through a shared mapping of the image: the
// same bytes change in the same page cache as a write of each run would change, without a system
// call per run.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "image_run.h"

// Stores runs[0..count) whose `error` is 0 into the file `fd` of `fileSize` bytes, in order.
// Returns how many runs were handled from the start: all of them, or fewer where the file could
// not be mapped or a store faulted (SIGBUS: a file that shrank, a full copy-on-write file system,
// a page that could not be read in); the caller writes the rest another way, which says why.
size_t StoreRunsThroughMapping(int fd, uint64_t fileSize, const ImageRun* runs, size_t count);
