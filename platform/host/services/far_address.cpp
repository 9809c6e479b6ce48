#include "far_address.h"

#include "platform/dos_services.h"

namespace {

// Segments 1000h, 1001h, ... name the registered objects; 0000:0000 stays the null address.
constexpr uint16_t FirstSegment = 0x1000;
constexpr int MaxObjects = 64;

const void* Objects[MaxObjects];
int ObjectCount = 0;

}  // namespace

uint32_t DosFarAddress(const void* object) {
    if (object == nullptr) return 0;
    int slot = 0;
    while (slot < ObjectCount && Objects[slot] != object) ++slot;
    if (slot == ObjectCount) {
        if (ObjectCount == MaxObjects) return 0;  // never reached: the program registers a few
        Objects[ObjectCount++] = object;
    }
    return static_cast<uint32_t>(FirstSegment + slot) << 16;
}

void* HostResolveFarAddress(uint32_t far) {
    const uint16_t segment = static_cast<uint16_t>(far >> 16);
    const uint16_t offset = static_cast<uint16_t>(far);
    if (segment < FirstSegment || segment - FirstSegment >= ObjectCount) return nullptr;
    const void* base = Objects[segment - FirstSegment];
    return const_cast<uint8_t*>(static_cast<const uint8_t*>(base) + offset);
}
