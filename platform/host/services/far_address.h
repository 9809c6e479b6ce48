// Far addresses for the disk address packet: DosFarAddress gives each object a segment of its
// own (offset 0), and the sector services turn such an address back into the object.
#pragma once
#include <stdint.h>

// The object registered under `far`, plus the offset part; nullptr for an address never given out.
void* HostResolveFarAddress(uint32_t far);
