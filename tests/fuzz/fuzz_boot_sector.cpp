// Any boot sector and any AH=32h block through the FAT32 boot-sector reading: a layout it accepts
// lies inside the volume the sector describes (every FAT, every cluster, the root directory's
// cluster), whatever the numbers; a refusal leaves the record as it was.
//
// Input: the 512 bytes of sector 0, then the kernel's 33-byte block (missing bytes read as 0).
// The seed is the boot sector mkfs.fat -F 32 makes on 128 MiB, with Enhanced DR-DOS's block.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "platform/dos_services.h"
#include "writers/fat32_boot_sector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t sector[512] = {};
    uint8_t dpb[DpbSize] = {};
    memcpy(sector, data, size < sizeof sector ? size : sizeof sector);
    if (size > sizeof sector)
        memcpy(dpb, data + sizeof sector, size - sizeof sector < DpbSize ? size - sizeof sector : DpbSize);
    DriveGeometryRecord g;
    memset(&g, 0xA5, sizeof g);
    DriveGeometryRecord before = g;
    if (!Fat32GeometryFromBootSector(sector, dpb, g)) {
        if (memcmp(&g, &before, sizeof g) != 0) abort();
        return 0;
    }
    const uint64_t total = LoadDword(sector + 0x20);
    const uint64_t fatsEnd = LoadWord(sector + 0x0E) + uint64_t(sector[0x10]) * g.fatSectors;
    const uint64_t lastSector = g.dataStart + (uint64_t(g.highestCluster - 1) << g.clusterShift) - 1;
    if (g.fatBits != 32 || g.clusterShift > 7 || g.highestCluster < 65526 || g.highestCluster > 0x0FFFFFF6 ||
        g.fatStart < 1 || g.fatStart + uint64_t(g.fatSectors) > fatsEnd || fatsEnd != g.dataStart ||
        lastSector >= total || (uint64_t(g.highestCluster) + 1) * 4 > uint64_t(g.fatSectors) * 512 ||
        g.rootCluster < 2 || g.rootCluster > g.highestCluster || g.accessFlags != before.accessFlags)
        abort();
    return 0;
}
