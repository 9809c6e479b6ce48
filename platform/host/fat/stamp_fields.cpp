#include "stamp_fields.h"

#include "platform/dos_records.h"
#include "platform/host/clamp/stamp_clamp.h"

FieldPlace PlaceOf(StampField field) {
    switch (field) {
        case CreationField: return {DirEntry::CreationTenthsOffset, 5};
        case AccessField: return {DirEntry::AccessDateOffset, 2};
        default: return {DirEntry::TimeOffset, 4};
    }
}

bool TakesField(StampField field, const uint8_t* current, const uint8_t* proposed) {
    const FieldPlace place = PlaceOf(field);
    return ClampTakes(current + place.offset, proposed + place.offset, place.length);
}
