// Drive parameter blocks from the boot sector, in 512-byte sectors whatever the volume's own
// sector size (sector_units.h): AH=32h gives the DOS 4.0+ block for FAT12/16 and
// refuses FAT32, as MS-DOS 7.1 does (and a FAT12/16 volume it cannot describe in 16 bits);
// AX=7302h gives the extended block for every FAT volume.
#include <string.h>

#include "platform/dos_services.h"
#include "platform/host/drives/drive_table.h"
#include "sector_units.h"
#include "platform/host/testing/fault_plan.h"

namespace {

constexpr uint8_t Refused = 0xFF;

uint16_t Clip16(uint32_t value) { return value > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(value); }

// FAT32 has no root region: the block names the root cluster's first sector, where it fits.
uint32_t RootSector(const FatLayout& l) {
    const uint64_t sector = l.dataStart + (uint64_t(l.rootCluster - 2) << l.clusterShift);
    return sector > 0xFFFF ? 0xFFFF : static_cast<uint32_t>(sector);
}

// The 33 bytes common to both blocks. Fields a 16-bit word cannot hold (FAT32) read FFFFh.
void FillDosBlock(uint8_t drive, const FatLayout& l, uint8_t* b) {
    memset(b, 0, Dpb::Size);
    b[Dpb::DriveOffset] = drive;
    b[Dpb::UnitOffset] = 0;  // unit within the (absent) device driver
    StoreWord(b + Dpb::SectorSizeOffset, l.bytesPerSector);
    // The highest sector number within a cluster: 255 where 512-byte units make it more.
    b[Dpb::ClusterMaskOffset] = static_cast<uint8_t>(l.clusterShift >= 8 ? 0xFF : (1u << l.clusterShift) - 1);
    b[Dpb::ClusterShiftOffset] = l.clusterShift;
    StoreWord(b + Dpb::FatStartOffset, l.reservedSectors);
    b[Dpb::FatCountOffset] = l.fatCount;
    StoreWord(b + Dpb::RootEntriesOffset, l.rootEntries);
    StoreWord(b + Dpb::DataStartOffset, Clip16(l.dataStart));
    StoreWord(b + Dpb::HighestClusterOffset, Clip16(l.MaxCluster()));
    StoreWord(b + Dpb::FatSectorsOffset, l.type == FatType::Fat32 ? 0 : Clip16(l.fatSectors));
    StoreWord(b + Dpb::RootStartOffset,
              l.type == FatType::Fat32 ? Clip16(RootSector(l)) : Clip16(l.rootStart));
    StoreDword(b + Dpb::DriverOffset, 0);  // no device driver header
    b[Dpb::MediaOffset] = l.media;
    b[Dpb::AccessedOffset] = 0x00;
    StoreDword(b + Dpb::NextDpbOffset, 0xFFFFFFFF);  // last block of the chain
    StoreWord(b + Dpb::FreeSearchOffset, 0);         // no free-space search start
    StoreWord(b + Dpb::FreeClustersOffset, 0xFFFF);  // free clusters unknown
}

}  // namespace

uint8_t DosGetDpb(uint8_t drive, uint8_t block[DpbSize]) {
    const DriveEntry* entry = FatDriveByNumber(drive);
    if (entry == nullptr || TheFaultPlan.refuseDpb) return Refused;
    const FatLayout l = PresentedLayout(entry->volume.layout);
    // FAT32, and a FAT12/16 volume whose data area lies past sector 65,535, which the block's
    // 16-bit sector numbers cannot hold: the program asks for the extended block instead.
    if (l.type == FatType::Fat32 || l.dataStart > 0xFFFF) return Refused;
    FillDosBlock(static_cast<uint8_t>(entry->volume.letter - 'A'), l, block);
    return 0;
}

bool DosGetExtDpb(uint8_t drive, uint8_t* buffer, uint16_t length) {
    const DriveEntry* entry = FatDriveByNumber(drive);
    if (entry == nullptr || TheFaultPlan.refuseExtDpb || length < ExtDpb::BufferSize) return false;
    const FatLayout l = PresentedLayout(entry->volume.layout);
    memset(buffer, 0, ExtDpb::BufferSize);
    StoreWord(buffer, ExtDpb::DataLength);
    uint8_t* b = buffer + ExtDpb::BlockOffset;
    FillDosBlock(static_cast<uint8_t>(entry->volume.letter - 'A'), l, b);
    const bool fat32 = l.type == FatType::Fat32;
    StoreWord(b + ExtDpb::FreeClustersHighOffset, 0xFFFF);  // free clusters unknown, high word
    StoreWord(b + ExtDpb::ExtFlagsOffset, fat32 ? l.extFlags : 0);
    StoreWord(b + ExtDpb::FsInfoSectorOffset, fat32 ? l.fsInfoSector : 0xFFFF);
    StoreWord(b + ExtDpb::BackupBootOffset, fat32 ? l.backupBootSector : 0xFFFF);
    StoreDword(b + ExtDpb::DataStartOffset, l.dataStart);
    StoreDword(b + ExtDpb::HighestClusterOffset, l.MaxCluster());
    StoreDword(b + ExtDpb::FatSectorsOffset, l.fatSectors);
    StoreDword(b + ExtDpb::RootClusterOffset, fat32 ? l.rootCluster : 0);
    StoreDword(b + ExtDpb::FreeSearchOffset, 0xFFFFFFFF);  // no free-space search start
    return true;
}
