#include "drive_geometry.h"

#include "output/text_output.h"

DriveGeometryRecord DriveGeometry;
uint8_t GeometryState = GeometryUnknown;

namespace {

constexpr uint16_t RequiredSectorSize = 512;

// Offsets in the DOS 4.0+ drive parameter block (AH=32h).
constexpr size_t DpbDrive = 0x00;
constexpr size_t DpbSectorSize = 0x02;
constexpr size_t DpbClusterShift = 0x05;
constexpr size_t DpbDataStart = 0x0B;
constexpr size_t DpbRootStart = 0x11;

// Offsets in the buffer of AX=7302h: a length word, then the extended block.
constexpr uint16_t ExtDpbDataLength = 61;
constexpr size_t ExtDrive = 0x02;
constexpr size_t ExtSectorSize = 0x04;
constexpr size_t ExtClusterShift = 0x07;
constexpr size_t ExtRootStart = 0x13;
constexpr size_t ExtDataStart = 0x2B;

// Drive bytes above this have the redirector bit 7 removed; 128 to 130 pass unchanged.
constexpr uint8_t RedirectorThreshold = 130;

bool ReadClassicBlock(const uint8_t* block) {
    if (LoadWord(block + DpbSectorSize) != RequiredSectorSize) return false;
    DriveGeometry.drive = block[DpbDrive];
    DriveGeometry.dataStart = LoadWord(block + DpbDataStart);
    DriveGeometry.rootStart = LoadWord(block + DpbRootStart);
    DriveGeometry.clusterShift = block[DpbClusterShift];
    return true;
}

bool ReadExtendedBlock(const uint8_t* buffer) {
    if (LoadWord(buffer + ExtSectorSize) != RequiredSectorSize) return false;
    DriveGeometry.drive = buffer[ExtDrive];
    DriveGeometry.dataStart = LoadDword(buffer + ExtDataStart);
    DriveGeometry.rootStart = LoadWord(buffer + ExtRootStart);
    DriveGeometry.clusterShift = buffer[ExtClusterShift];
    DriveGeometry.accessFlags |= UsePacketForm | UseExtendedAccess;
    return true;
}

void ReportGeometryFailure(uint8_t d) {
    const uint8_t code = static_cast<uint8_t>(d + 64);
    const char letter = (code >= 'A' && code <= 'Z') ? static_cast<char>(code) : '?';
    PutText("Fehler bei Bestimmung der Parameter f\x81" "r Laufwerk ");
    PutChars(&letter, 1);
    PutText(": !");
    EndLine();
}

}  // namespace

bool QueryGeometry(uint8_t d) {
    DriveGeometry.accessFlags = 0;
    uint8_t block[DpbSize] = {};
    if (DosGetDpb(d, block) == 0) return ReadClassicBlock(block);

    // No classic block: a FAT32 drive answers the extended call.
    uint8_t buffer[ExtDpbBufferSize] = {};
    StoreWord(buffer, ExtDpbDataLength);
    if (!DosGetExtDpb(d, buffer, ExtDpbBufferSize)) return false;
    return ReadExtendedBlock(buffer);
}

bool EnsureGeometry(const FindRecord& match) {
    if (GeometryState == GeometryUnknown) {
        uint8_t d = match.searchDrive();
        if (d > RedirectorThreshold) d = static_cast<uint8_t>(d - 128);
        if (QueryGeometry(d)) {
            GeometryState = GeometryValid;
        } else {
            GeometryState = GeometryFailed;
            ReportGeometryFailure(d);
            LastError = 50;
        }
    }
    return GeometryState == GeometryValid;
}
