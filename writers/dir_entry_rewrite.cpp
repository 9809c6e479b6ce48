#include "dir_entry_rewrite.h"

#include "cluster_chain.h"
#include "drive_geometry.h"
#include "sector_access.h"

bool WriteAllStamps = false;

namespace {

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

bool RewriteDirEntry(const FindRecord& match, PackedDateTime stamp) {
    LockVolume();
    // DOS's dirty buffers reach the disk before anything is read, so the FAT and the entry are
    // read as DOS last left them.
    FlushDriveBuffers();
    bool rewritten = false;
    if (LocateDirEntry(match)) {
        LastError = ReadDirSector();
        if (LastError == 0 && SectorTransferOk) {
            uint8_t* entry = SectorBuffer + (match.entryIndex() % DirEntry::PerSector) * DirEntry::Size;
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
                // DOS must not write back its own older copy of the sector, even of a write that
                // failed halfway.
                FlushDriveBuffers();
            }
        }
    }
    UnlockVolume();
    return rewritten;
}
