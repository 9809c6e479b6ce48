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
constexpr size_t DpbFatStart = 0x06;
constexpr size_t DpbDataStart = 0x0B;
constexpr size_t DpbHighestCluster = 0x0D;
constexpr size_t DpbFatSectors = 0x0F;
constexpr size_t DpbRootStart = 0x11;

// Offsets in the buffer of AX=7302h: a length word, then the extended block, whose first 33
// bytes are laid out as the block above.
constexpr uint16_t ExtDpbDataLength = 61;
constexpr size_t ExtBlock = 0x02;
constexpr size_t ExtFlags = 0x25;           // bit 7: FATs not mirrored, bits 0-3: the active one
constexpr size_t ExtDataStart = 0x2B;
constexpr size_t ExtHighestCluster = 0x2F;
constexpr size_t ExtFatSectors = 0x33;
constexpr size_t ExtRootCluster = 0x37;
constexpr uint16_t FatsNotMirrored = 0x0080;

// Drive bytes above this have the redirector bit 7 removed; 128 to 130 pass unchanged.
constexpr uint8_t RedirectorThreshold = 130;

// The highest cluster numbers of FAT12 and FAT16 (fewer than 4085 and 65525 clusters).
constexpr uint32_t Fat12HighestCluster = 4085;
constexpr uint32_t Fat16HighestCluster = 65525;

uint8_t FatBitsFor(uint32_t highestCluster) {
    if (highestCluster <= Fat12HighestCluster) return 12;
    return highestCluster <= Fat16HighestCluster ? 16 : 32;
}

// The fields both blocks share, from the start of a DOS 4.0+ layout.
void ReadCommonFields(const uint8_t* block, DriveGeometryRecord& g) {
    g.drive = block[DpbDrive];
    g.clusterShift = block[DpbClusterShift];
    g.fatStart = LoadWord(block + DpbFatStart);
    g.dataStart = LoadWord(block + DpbDataStart);
    g.highestCluster = LoadWord(block + DpbHighestCluster);
    g.fatSectors = LoadWord(block + DpbFatSectors);
    g.rootStart = LoadWord(block + DpbRootStart);
}

// A block that cannot be right: no data cluster, a FAT too small for its clusters, or a root
// directory that does not lie before the data area (Enhanced DR-DOS on FAT32: 0, 0 and FFFFh).
bool DescribesVolume(const DriveGeometryRecord& g) {
    // The classic block's fields are 16 bits wide: nothing here overflows.
    const uint32_t fatBytes = (g.highestCluster + 1) * (g.fatBits / 4u) / 2u;
    return g.highestCluster >= 2 && g.fatSectors != 0 &&
           (fatBytes + RequiredSectorSize - 1) / RequiredSectorSize <= g.fatSectors &&
           g.rootStart <= g.dataStart;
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
    DriveGeometryRecord g = {};
    uint8_t block[DpbSize] = {};
    if (DosGetDpb(d, block) == 0) {
        if (LoadWord(block + DpbSectorSize) != RequiredSectorSize) return false;
        ReadCommonFields(block, g);
        g.fatBits = FatBitsFor(g.highestCluster);
        if (DescribesVolume(g)) {
            DriveGeometry = g;
            return true;
        }
    }

    // No classic block, or one that cannot be right: a FAT32 drive answers the extended call.
    uint8_t buffer[ExtDpbBufferSize] = {};
    StoreWord(buffer, ExtDpbDataLength);
    if (!DosGetExtDpb(d, buffer, ExtDpbBufferSize)) return false;
    const uint8_t* ext = buffer + ExtBlock;
    if (LoadWord(ext + DpbSectorSize) != RequiredSectorSize) return false;
    ReadCommonFields(ext, g);
    g.dataStart = LoadDword(buffer + ExtDataStart);
    // The 32-bit fields hold what the 16-bit ones cannot; a DOS may leave them 0 on FAT12/16.
    if (const uint32_t highest = LoadDword(buffer + ExtHighestCluster)) g.highestCluster = highest;
    if (const uint32_t sectors = LoadDword(buffer + ExtFatSectors)) g.fatSectors = sectors;
    g.fatBits = FatBitsFor(g.highestCluster);
    if (g.fatBits == 32) {
        g.rootCluster = LoadDword(buffer + ExtRootCluster);
        // Without mirroring DOS reads and writes only the active FAT.
        const uint16_t flags = LoadWord(buffer + ExtFlags);
        if (flags & FatsNotMirrored) g.fatStart += (flags & 0x0F) * g.fatSectors;
    }
    g.accessFlags = UsePacketForm | UseExtendedAccess;
    DriveGeometry = g;
    return true;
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
