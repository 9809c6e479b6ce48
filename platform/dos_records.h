// Records that the disk or DOS defines byte for byte, as offsets into their bytes: the FAT
// directory entry and its attribute bits, the drive parameter blocks of AH=32h and AX=7302h, and
// the disk address packet of the absolute disk services. They are byte arrays, read and written
// through byte_order.h, never packed structs. The program, the DOS backend and the Linux DOS layer
// all name these fields from here.
//
// Only <stdint.h> and <stddef.h> may be included: the core also compiles for 16-bit real mode.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Attribute bits of directory entries and search masks.
constexpr uint8_t AttrReadOnly = 0x01;
constexpr uint8_t AttrHidden = 0x02;
constexpr uint8_t AttrSystem = 0x04;
constexpr uint8_t AttrVolumeLabel = 0x08;
constexpr uint8_t AttrDirectory = 0x10;
constexpr uint8_t AttrArchive = 0x20;
constexpr uint8_t AttrAllEntries = 0x3F;
// Set by a search that names a character device (NUL, CON, ...): the match is no directory entry.
constexpr uint8_t AttrDevice = 0x40;
// Read-only, hidden, system and label at once: a slot of a long name, not an entry.
constexpr uint8_t AttrLongName = 0x0F;

// The 32-byte FAT directory entry.
struct DirEntry {
    static constexpr size_t Size = 32;
    static constexpr size_t NameOffset = 0x00;       // 8 bytes, blank-filled
    static constexpr size_t ExtensionOffset = 0x08;  // 3 bytes, blank-filled
    static constexpr size_t NameSize = 11;           // name and extension together
    static constexpr size_t AttrOffset = 0x0B;
    static constexpr size_t CreationTenthsOffset = 0x0D;  // then the creation time word, date at 10h
    static constexpr size_t CreationTimeOffset = 0x0E;
    static constexpr size_t CreationDateOffset = 0x10;
    static constexpr size_t AccessDateOffset = 0x12;
    static constexpr size_t ClusterHighOffset = 0x14;  // high word of the start cluster (FAT32)
    static constexpr size_t TimeOffset = 0x16;         // time word, then the date word at 18h
    static constexpr size_t DateOffset = 0x18;
    static constexpr size_t ClusterLowOffset = 0x1A;
    static constexpr size_t SizeOffset = 0x1C;
    static constexpr size_t PerSector = 16;  // in a 512-byte sector
    // First name byte: 00h ends the directory, E5h marks a deleted entry, 05h stands for a
    // name that really begins with E5h.
    static constexpr uint8_t EndMark = 0x00;
    static constexpr uint8_t DeletedMark = 0xE5;
    static constexpr uint8_t StandsForE5 = 0x05;
};

// The DOS 4.0+ drive parameter block of AH=32h.
struct Dpb {
    static constexpr size_t Size = 33;
    static constexpr size_t DriveOffset = 0x00;  // 0 = A
    static constexpr size_t UnitOffset = 0x01;
    static constexpr size_t SectorSizeOffset = 0x02;   // word
    static constexpr size_t ClusterMaskOffset = 0x04;  // sectors per cluster - 1
    static constexpr size_t ClusterShiftOffset = 0x05;
    static constexpr size_t FatStartOffset = 0x06;  // first FAT sector: the reserved sectors
    static constexpr size_t FatCountOffset = 0x08;
    static constexpr size_t RootEntriesOffset = 0x09;
    static constexpr size_t DataStartOffset = 0x0B;       // word: first sector of cluster 2
    static constexpr size_t HighestClusterOffset = 0x0D;  // highest cluster number
    static constexpr size_t FatSectorsOffset = 0x0F;      // word from DOS 4.0 on
    static constexpr size_t RootStartOffset = 0x11;       // word: first sector of the root region
    static constexpr size_t DriverOffset = 0x13;          // far address of the device driver
    static constexpr size_t MediaOffset = 0x17;
    static constexpr size_t AccessedOffset = 0x18;
    static constexpr size_t NextDpbOffset = 0x19;
    static constexpr size_t FreeSearchOffset = 0x1D;
    static constexpr size_t FreeClustersOffset = 0x1F;
};

// The buffer of AX=7302h: a length word, then the extended block, whose first 33 bytes are laid
// out as the Dpb above and whose FAT32 fields follow. Offsets of the fields are from the block.
struct ExtDpb {
    static constexpr size_t BufferSize = 63;
    static constexpr uint16_t DataLength = 61;   // the length word: what follows it
    static constexpr size_t BlockOffset = 0x02;  // where the block begins in the buffer
    static constexpr size_t FreeClustersHighOffset = 0x21;
    static constexpr size_t ExtFlagsOffset = 0x23;
    static constexpr size_t FsInfoSectorOffset = 0x25;
    static constexpr size_t BackupBootOffset = 0x27;
    static constexpr size_t DataStartOffset = 0x29;       // dword
    static constexpr size_t HighestClusterOffset = 0x2D;  // dword
    static constexpr size_t FatSectorsOffset = 0x31;      // dword
    static constexpr size_t RootClusterOffset = 0x35;     // dword
    static constexpr size_t FreeSearchOffset = 0x39;      // dword
};

// The disk address packet of the absolute disk services' packet form and of AX=7305h.
struct Dap {
    static constexpr size_t Size = 10;
    static constexpr size_t StartSectorOffset = 0x00;    // dword: logical sector number
    static constexpr size_t SectorCountOffset = 0x04;    // word
    static constexpr size_t BufferAddressOffset = 0x06;  // far address: offset word, then segment
};
