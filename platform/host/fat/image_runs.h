// Many short writes to one image in one go: the changed bytes of many directory entries, each run
// at its own offset, without writing the bytes between them. They are stored through a mapping of
// the image (mapped_stores.h); what cannot be stored there goes as writes: one io_uring submission
// where the kernel offers it, elsewhere one pwrite a run.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "image_run.h"

// Writes every run (offsets within the image, checked by the caller) and keeps the block cache
// equal to the file. Each run's `error` tells how it went; the result is the number that failed.
size_t WriteImageRuns(int number, ImageRun* runs, size_t count);

// Drops the kernel ring (between in-process test runs, and to try the plain path).
void CloseImageRunRing();
// Whether the last WriteImageRuns went through io_uring (for the benchmark's report).
bool ImageRunsUseRing();
