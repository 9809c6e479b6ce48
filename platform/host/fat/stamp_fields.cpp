#include "stamp_fields.h"

#include "platform/dos_records.h"

FieldPlace PlaceOf(StampField field) {
    switch (field) {
        case CreationField: return {DirEntry::CreationTenthsOffset, 5};
        case AccessField: return {DirEntry::AccessDateOffset, 2};
        default: return {DirEntry::TimeOffset, 4};
    }
}

bool TakesField(StampField field, const uint8_t* current, const uint8_t* proposed) {
    (void)field;
    (void)current;
    (void)proposed;
    return true;
}
