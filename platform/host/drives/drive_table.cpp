/*
 * Callers get references and pointers into one static array, so they change the table in place.
 */
#include "drive_table.h"

namespace {

DriveEntry Drives[DriveLetters];
uint8_t Current = 2;  // C:

}  // namespace

uint8_t CurrentDrive() { return Current; }

void SetCurrentDrive(uint8_t index) { Current = index; }

DriveEntry& DriveAt(uint8_t index) { return Drives[index]; }

DriveEntry* FatDrive(uint8_t index) {
    if (index >= DriveLetters || Drives[index].kind != DriveKind::FatImage) return nullptr;
    return &Drives[index];
}

DriveEntry* FatDriveByNumber(uint8_t number) {
    // Number 3 gives index 2, C:. Number 255 gives 254, which FatDrive turns into nullptr.
    return FatDrive(number == 0 ? Current : static_cast<uint8_t>(number - 1));
}

DriveEntry* FolderDrive(uint8_t index) {
    if (index >= DriveLetters || Drives[index].kind != DriveKind::HostFolder) return nullptr;
    return &Drives[index];
}
