// Many short writes to one image in one go: the changed bytes of many directory entries, each run
// at its own offset, without writing the bytes between them. One io_uring submission carries them
// where the kernel offers it; elsewhere each run is one pwrite.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct ImageRun {
    uint64_t offset;  // in the image file
    const uint8_t* bytes;
    uint32_t length;
    int error;  // after the write: 0, or the errno that kept the run from the image
};

// Writes every run (offsets within the image, checked by the caller) and keeps the block cache
// equal to the file. Each run's `error` tells how it went; the result is the number that failed.
size_t WriteImageRuns(int number, ImageRun* runs, size_t count);

// Drops the kernel ring (between in-process test runs, and to try the plain path).
void CloseImageRunRing();
// Whether the last WriteImageRuns went through io_uring (for the benchmark's report).
bool ImageRunsUseRing();
