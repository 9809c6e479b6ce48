// Little-endian loads and stores for records that DOS and the disk define byte for byte.
#pragma once
#include <stdint.h>

inline uint16_t LoadWord(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t LoadDword(const uint8_t* p) {
    return static_cast<uint32_t>(LoadWord(p)) | (static_cast<uint32_t>(LoadWord(p + 2)) << 16);
}

inline void StoreWord(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void StoreDword(uint8_t* p, uint32_t v) {
    StoreWord(p, static_cast<uint16_t>(v));
    StoreWord(p + 2, static_cast<uint16_t>(v >> 16));
}
