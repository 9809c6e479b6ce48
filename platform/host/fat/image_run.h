// One run of changed bytes for an image: where, what, and how its write went.
#pragma once
#include <stdint.h>

struct ImageRun {
    uint64_t offset;  // in the image file
    const uint8_t* bytes;
    uint32_t length;
    int error;  // after the write: 0, or the errno that kept the run from the image
};
