// The changed bytes of many directory entries stored through a shared mapping of the image: the
// same bytes change in the same page cache as a write of each run would change, without a system
// call per run.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "image_run.h"

// The part of an image that is mapped (all of it where the address space has room), kept from one
// batch to the next: unmapping it after each batch cost more than the batch's stores (an
// unmapping flushes the TLB).
struct MappedWindow {
    uint64_t start = 0;
    uint8_t* base = nullptr;
    size_t length = 0;
};

// Stores runs[0..count) whose `error` is 0 into the file `fd` of `fileSize` bytes, in order,
// through `window` (mapped again where a run lies outside it). Returns how many runs were handled
// from the start: all of them, or fewer where the file could not be mapped or a store faulted
// (SIGBUS: a file that shrank, a full copy-on-write file system, a page that could not be read
// in; the window is then released); the caller writes the rest another way, which says why.
// `windowsOnly` maps 2 MB windows even where the whole file would fit (as where it does not).
size_t StoreRunsThroughMapping(int fd, uint64_t fileSize, MappedWindow& window, const ImageRun* runs,
                               size_t count, bool windowsOnly = false);
// Unmaps the window (before its file is closed).
void ReleaseMappedWindow(MappedWindow& window);
