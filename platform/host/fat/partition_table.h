// Where the FAT volume lies in an image: the whole image when it begins with a FAT boot sector,
// else a partition of its MBR (primary and logical) or GPT table.
#pragma once
#include <stdint.h>

#include <string>

struct VolumeExtent {
    uint64_t offset = 0;
    uint64_t length = 0;
    std::string note;   // what the front end tells the user about reading the table, if anything
    uint8_t boot[512];  // the volume's boot sector, as read to find it
};

// `partition` 0 picks the image itself or its first FAT partition; N > 0 picks partition N
// (MBR numbering as Linux counts it: 1-4 primary, 5 on logical; GPT: entry N).
bool LocateFatVolume(int image, int partition, VolumeExtent& extent, std::string& why);
// The FAT volume whose boot sector lies `offset` bytes into the image (mtools' PATH@@OFFSET): it
// reaches to the end of the image.
bool LocateFatVolumeAt(int image, uint64_t offset, VolumeExtent& extent, std::string& why);
