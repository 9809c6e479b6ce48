// The stamp fields of a directory entry that a file's close writes, where they lie, and the one
// place where it is decided whether a field takes its new value.
#pragma once
#include <stdint.h>

enum StampField : uint8_t {
    WriteStampField = 0,  // time and date of last write, 16h-19h
    CreationField = 1,    // 10 ms byte, creation time and date, 0Dh-11h
    AccessField = 2,      // last-access date, 12h-13h
    StampFieldCount = 3,
};

struct FieldPlace {
    uint8_t offset;
    uint8_t length;
};

FieldPlace PlaceOf(StampField field);
constexpr uint8_t FieldBit(StampField field) { return static_cast<uint8_t>(1u << field); }

// Whether `field` of the entry as the disk holds it now (`current`, 32 bytes) takes the value
// that `proposed` holds at the field's place. Decided under the image's lock, right after the
// entry was read afresh, once per field.
bool TakesField(StampField field, const uint8_t* current, const uint8_t* proposed);
