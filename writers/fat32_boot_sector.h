// A FAT32 volume's layout from its own boot sector, for a kernel whose extended parameter block
// (AX=7302h) costs a count of every free cluster (Enhanced DR-DOS, whenever the free count is
// unknown: after any file close). Nothing here asks DOS: the caller reads the sector.
#pragma once
#include <stdint.h>

#include "geometry_record.h"

// Fills every field of g but accessFlags from `sector` (the 512 bytes of the volume's sector 0)
// when they are a sound FAT32 boot sector (signature, 512-byte sectors, a power-of-two cluster,
// a FAT that holds every cluster, more than 65,524 clusters, the root directory's cluster among
// them, an active FAT that exists) and agree with the kernel's classic parameter block `dpb`
// (AH=32h, layout Dpb) in every field the kernel fills right there. On false g is unchanged.
bool Fat32GeometryFromBootSector(const uint8_t* sector, const uint8_t* dpb, DriveGeometryRecord& g);
