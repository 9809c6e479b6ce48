// Placeholder drive services: no drive is served yet. Replaced by the FAT and folder backend.
#include "platform/dos_services.h"

// Searches fail through LastError alone, having no return value: 3 is path not found here, and 18
// is no more files in DosFindNext.
void DosFindFirst(const char*, uint8_t, FindRecord&) { LastError = 3; }
void DosFindNext(FindRecord&) { LastError = 18; }
bool DosOpenFile(const char*, uint8_t, uint16_t&) { return false; }
// DOS error 6 is an invalid handle.
bool DosSetFileTime(uint16_t, uint16_t, uint16_t) { LastError = 6; return false; }
bool DosCloseFile(uint16_t) { return false; }
uint8_t DosGetDpb(uint8_t, uint8_t*) { return 0xFF; }
bool DosGetExtDpb(uint8_t, uint8_t*, uint16_t) { return false; }
void DosLockVolume(uint8_t, uint8_t, uint16_t) {}
void DosUnlockVolume(uint8_t) {}
// `ax` is set along with the false, so a caller that reads it finds a definite value.
bool DosAbsRead(uint8_t, uint16_t, uint16_t, void*, uint16_t& ax) { ax = 0x0201; return false; }
bool DosAbsWrite(uint8_t, uint16_t, uint16_t, void*, uint16_t& ax) { ax = 0x0201; return false; }
bool DosExtAbsReadWrite(uint8_t, uint16_t, void*, uint16_t& ax) { ax = 1; return false; }
uint32_t DosFarAddress(const void*) { return 0; }

#include "drive_table.h"
// Succeeds without mapping anything, so the caller sees no configuration error.
bool ConfigureDrives(const HostOptions&) { return true; }
