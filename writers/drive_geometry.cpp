#include "drive_geometry.h"

#include "fat32_boot_sector.h"
#include "output/messages.h"
#include "sector_access.h"
#include "platform/dos_errors.h"

DriveGeometryRecord DriveGeometry;
uint8_t GeometryState = GeometryUnknown;

namespace {

constexpr uint16_t RequiredSectorSize = 512;

// The extended flags: bit 7 set when the FATs are not mirrored, bits 0-3 the active one.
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
    g.drive = block[Dpb::DriveOffset];
    g.clusterShift = block[Dpb::ClusterShiftOffset];
    g.fatStart = LoadWord(block + Dpb::FatStartOffset);
    g.dataStart = LoadWord(block + Dpb::DataStartOffset);
    g.highestCluster = LoadWord(block + Dpb::HighestClusterOffset);
    g.fatSectors = LoadWord(block + Dpb::FatSectorsOffset);
    g.rootStart = LoadWord(block + Dpb::RootStartOffset);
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

// Enhanced DR-DOS's block of a FAT32 volume: the numbers from the volume's own boot sector, read
// as every sector is (AX=7305h), where AX=7302h would first count the free clusters of the whole
// FAT. On false the extended block is asked for instead.
bool FromBootSector(const uint8_t* block, DriveGeometryRecord& g) {
    DriveGeometry.drive = block[Dpb::DriveOffset];
    DriveGeometry.accessFlags = UsePacketForm | UseExtendedAccess;
    SetStartSector(0);
    ReadDirSector();
    DriveGeometry.accessFlags = 0;
    return SectorTransferOk && Fat32GeometryFromBootSector(SectorBuffer, block, g);
}

// No classic block, or one that cannot be right: a FAT32 drive answers the extended call.
bool FromExtendedBlock(uint8_t d, DriveGeometryRecord& g) {
    uint8_t buffer[ExtDpbBufferSize] = {};
    StoreWord(buffer, ExtDpb::DataLength);
    if (!DosGetExtDpb(d, buffer, ExtDpbBufferSize)) return false;
    const uint8_t* ext = buffer + ExtDpb::BlockOffset;
    if (LoadWord(ext + Dpb::SectorSizeOffset) != RequiredSectorSize) return false;
    ReadCommonFields(ext, g);
    g.dataStart = LoadDword(ext + ExtDpb::DataStartOffset);
    // The 32-bit fields hold what the 16-bit ones cannot; a DOS may leave them 0 on FAT12/16.
    if (const uint32_t highest = LoadDword(ext + ExtDpb::HighestClusterOffset)) g.highestCluster = highest;
    if (const uint32_t sectors = LoadDword(ext + ExtDpb::FatSectorsOffset)) g.fatSectors = sectors;
    g.fatBits = FatBitsFor(g.highestCluster);
    if (g.fatBits == 32) {
        g.rootCluster = LoadDword(ext + ExtDpb::RootClusterOffset);
        // Without mirroring DOS reads and writes only the active FAT.
        const uint16_t flags = LoadWord(ext + ExtDpb::ExtFlagsOffset);
        if (flags & FatsNotMirrored) {
            g.activeFat = static_cast<uint8_t>(flags & 0x0F);
            g.fatStart += g.activeFat * g.fatSectors;
        }
    }
    return true;
}

void ReportGeometryFailure(uint8_t d) {
    const uint8_t code = static_cast<uint8_t>(d + 64);
    const char letter = (code >= 'A' && code <= 'Z') ? static_cast<char>(code) : '?';
    const MessageArgument drive = TextArgument(&letter, 1);
    ShowMessage(Message::NoGeometry, &drive);
}

}  // namespace

bool QueryGeometry(uint8_t d) {
    DriveGeometry.accessFlags = 0;
    DriveGeometryRecord g = {};
    uint8_t block[DpbSize] = {};
    const bool classic = DosGetDpb(d, block) == 0;
    if (classic) {
        if (LoadWord(block + Dpb::SectorSizeOffset) != RequiredSectorSize) return false;
        ReadCommonFields(block, g);
        g.fatBits = FatBitsFor(g.highestCluster);
        if (DescribesVolume(g)) {
            DriveGeometry = g;
            return true;
        }
    }
    if (!(classic && FromBootSector(block, g)) && !FromExtendedBlock(d, g)) return false;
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
            LastError = GeometryUnavailable;
        }
    }
    return GeometryState == GeometryValid;
}
