#include "drive_geometry.h"

#include "output/text_output.h"
#include "platform/dos_errors.h"

DriveGeometryRecord DriveGeometry;
uint8_t GeometryState = GeometryUnknown;

namespace {

constexpr uint16_t RequiredSectorSize = 512;

// Drive bytes above this have the redirector bit 7 removed; 128 to 130 pass unchanged.
constexpr uint8_t RedirectorThreshold = 130;

bool ReadClassicBlock(const uint8_t* block) {
    if (LoadWord(block + Dpb::SectorSizeOffset) != RequiredSectorSize) return false;
    DriveGeometry.drive = block[Dpb::DriveOffset];
    DriveGeometry.dataStart = LoadWord(block + Dpb::DataStartOffset);
    DriveGeometry.rootStart = LoadWord(block + Dpb::RootStartOffset);
    DriveGeometry.clusterShift = block[Dpb::ClusterShiftOffset];
    return true;
}

// The extended block: the classic fields as above, but the data start as a dword of its own.
bool ReadExtendedBlock(const uint8_t* buffer) {
    const uint8_t* block = buffer + ExtDpb::BlockOffset;
    if (LoadWord(block + Dpb::SectorSizeOffset) != RequiredSectorSize) return false;
    DriveGeometry.drive = block[Dpb::DriveOffset];
    DriveGeometry.dataStart = LoadDword(block + ExtDpb::DataStartOffset);
    DriveGeometry.rootStart = LoadWord(block + Dpb::RootStartOffset);
    DriveGeometry.clusterShift = block[Dpb::ClusterShiftOffset];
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
    StoreWord(buffer, ExtDpb::DataLength);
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
            LastError = GeometryUnavailable;
        }
    }
    return GeometryState == GeometryValid;
}
