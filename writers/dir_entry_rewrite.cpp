#include "dir_entry_rewrite.h"

#include "drive_geometry.h"
#include "sector_access.h"

bool WriteAllStamps = false;

namespace {

// Shifting within 32 bits: a damaged shift of 32 or more leaves nothing.
uint32_t ShiftLeft(uint32_t value, uint8_t shift) {
    return shift < 32 ? value << shift : 0;
}

bool SameBytes(const uint8_t* a, const char* b, size_t n) {
    for (size_t k = 0; k < n; ++k)
        if (a[k] != static_cast<uint8_t>(b[k])) return false;
    return true;
}

// Name, extension, attribute, stamp and size, in this order, byte for byte.
bool EntryMatches(const uint8_t* entry, const FindRecord& match) {
    const EntryNameKeys keys = BuildNameKeys(match.nameChars(), match.nameLength());
    return SameBytes(entry + DirEntry::NameOffset, keys.name, 8) &&
           SameBytes(entry + DirEntry::ExtensionOffset, keys.extension + 1, 3) &&
           entry[DirEntry::AttrOffset] == match.attr() &&
           LoadDword(entry + DirEntry::TimeOffset) == match.stamp() &&
           LoadDword(entry + DirEntry::SizeOffset) == match.size();
}

}  // namespace

EntryNameKeys BuildNameKeys(const char* name, uint8_t length) {
    EntryNameKeys keys;
    if (length > FindRecord::NameMax) length = FindRecord::NameMax;
    for (char& c : keys.name) c = ' ';
    for (char& c : keys.extension) c = ' ';

    // "." and ".." are all name; any other name splits at its first dot.
    uint8_t nameEnd = length;
    if (length == 0 || name[0] != '.') {
        for (uint8_t k = 0; k < length; ++k) {
            if (name[k] == '.') {
                nameEnd = k;
                break;
            }
        }
    }
    for (uint8_t k = 0; k < nameEnd && k < 8; ++k) keys.name[k] = name[k];
    for (uint8_t k = 0; nameEnd + k < length && k < 4; ++k) keys.extension[k] = name[nameEnd + k];
    return keys;
}

uint32_t DirEntrySector(const FindRecord& match) {
    const uint32_t sectorInDirectory = match.entryIndex() / DirEntry::PerSector;
    if (DriveGeometry.accessFlags & UseExtendedAccess) {
        // FAT32: every directory, the root included, is a cluster chain.
        const uint32_t cluster = match.dirCluster32() - 2u;
        return ShiftLeft(cluster, DriveGeometry.clusterShift) + DriveGeometry.dataStart +
               sectorInDirectory;
    }
    const uint16_t cluster = match.dirCluster();
    if (cluster == 0) return DriveGeometry.rootStart + sectorInDirectory;
    const uint16_t offset = static_cast<uint16_t>(cluster - 2u);
    return ShiftLeft(offset, DriveGeometry.clusterShift) + DriveGeometry.dataStart +
           sectorInDirectory;
}

bool RewriteDirEntry(const FindRecord& match, PackedDateTime stamp) {
    LockVolume();
    bool rewritten = false;
    SetStartSector(DirEntrySector(match));
    LastError = ReadDirSector();
    if (LastError == 0 && SectorTransferOk) {
        uint8_t* entry =
            SectorBuffer + (match.entryIndex() % DirEntry::PerSector) * DirEntry::Size;
        // Whatever the reason the computed place holds another entry, it is left as it is.
        if (EntryMatches(entry, match)) {
            StoreWord(entry + DirEntry::TimeOffset, TimeWord(stamp));
            StoreWord(entry + DirEntry::DateOffset, DateWord(stamp));
            if (WriteAllStamps) {
                entry[DirEntry::CreationTenthsOffset] = 0;
                StoreWord(entry + DirEntry::CreationTimeOffset, TimeWord(stamp));
                StoreWord(entry + DirEntry::CreationDateOffset, DateWord(stamp));
                StoreWord(entry + DirEntry::AccessDateOffset, DateWord(stamp));
            }
            LastError = WriteDirSector();
            rewritten = LastError == 0 && SectorTransferOk;
        }
    }
    UnlockVolume();
    return rewritten;
}
