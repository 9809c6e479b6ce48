/*
 * Fills a FoundEntry with the names, size and stamps of the entry that a search reported.
 * ReadFoundEntry chooses by the drive byte of the record: a redirected drive is answered from its
 * listing and from statx, any other by reading the directory slot again from the FAT volume. Both
 * ways yield StoredStamp values whose present flag tells a kept stamp from a missing one. Decoding
 * checks no ranges; IsRealDate and IsRealTime do that separately.
 */
#include "entry_stamps.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/byte_order.h"
#include "platform/dos_records.h"
#include "platform/host/drives/drive_table.h"
#include "platform/host/fat/directory.h"
#include "platform/host/fat/fat_find.h"
#include "platform/host/folder/folder_access.h"
#include "platform/host/folder/folder_listings.h"
#include "platform/host/folder/folder_services.h"
#include "platform/host/process/cp437.h"
#include "platform/host/rules/dos_names.h"
#include "platform/host/rules/find_record_match.h"

namespace {

// Text wholly below 80h is returned as it is; a single higher byte sends the whole text through
// the table. 84h, for example, becomes the two bytes C3h A4h.
std::string Cp437Text(const char* bytes, size_t length) {
    size_t ascii = 0;
    while (ascii < length && static_cast<uint8_t>(bytes[ascii]) < 0x80) ++ascii;
    if (ascii == length) return std::string(bytes, length);
    std::string text;
    char encoded[4];
    for (size_t k = 0; k < length; ++k)
        text.append(encoded, EncodeUtf8(Cp437ToUnicode(static_cast<uint8_t>(bytes[k])), encoded));
    return text;
}

// The whole padded name and the directory attribute must match, so a file or stray data in that
// slot is not taken for a dot entry.
bool IsDotEntry(const uint8_t* slot, bool twoDots) {
    return memcmp(slot, twoDots ? "..         " : ".          ", 11) == 0 && (slot[0x0B] & AttrDirectory);
}

StoredStamp WriteStampOf(const uint8_t* slot) {
    return StampFromWords(LoadWord(slot + 0x18), LoadWord(slot + 0x16));
}

// "." and ".." of the directory an entry leads to: the first two slots of its first cluster.
void ReadDots(FatVolume& volume, const uint8_t* entry, FoundEntry& found) {
    const DirRef inside = DirectoryAt(volume, EntryCluster(volume, entry));
    for (uint32_t index = 0; index < 2; ++index) {
        const uint8_t* slot = nullptr;
        uint8_t code = 0;
        // The first slot that does not fit ends the reading: without "." both stamps stay absent,
        // without ".." only the second does.
        if (ReadDirSlot(inside, index, slot, code) != SlotRead::Ok || !IsDotEntry(slot, index == 1)) return;
        (index == 0 ? found.dotWrite : found.dotDotWrite) = WriteStampOf(slot);
    }
}

bool ReadFatEntry(const FindRecord& record, FoundEntry& found) {
    const uint8_t driveNumber = record.searchDrive();
    // The record counts drives from 1 and FatDrive from 0. The range test comes first, so 0 never
    // turns into a negative index.
    DriveEntry* drive =
        (driveNumber >= 1 && driveNumber <= DriveLetters) ? FatDrive(driveNumber - 1) : nullptr;
    if (drive == nullptr) return false;
    FatVolume& volume = drive->volume;
    const bool fat32 = volume.layout.type == FatType::Fat32;
    DirRef dir;
    dir.volume = &volume;
    dir.cluster = fat32 ? record.dirCluster32() : record.dirCluster();
    // Cluster 0 stands for the fixed root directory of FAT12 and FAT16, which lies outside the
    // data clusters. A FAT32 root has a cluster of its own, so there 0 is refused.
    if (!(dir.cluster == 0 && !fat32) && !volume.layout.IsDataCluster(dir.cluster)) return false;
    const uint8_t* slot = nullptr;
    uint8_t code = 0;
    if (ReadDirSlot(dir, record.entryIndex(), slot, code) != SlotRead::Ok) return false;
    uint8_t entry[32];
    // A copy, so the entry does not depend on what a later ReadDirSlot, such as the one in
    // ReadDots, does to the memory behind slot.
    memcpy(entry, slot, sizeof entry);
    FatEntryFields(volume, entry, found);
    LongNameUtf8 longName;
    // A label is not asked for a long name; an entry without one shows its short name in both
    // fields.
    found.name = found.type != FoundEntry::Type::Label && FatFoundLongName(volume, record, longName)
                     ? std::string(longName.text, longName.length)
                     : found.shortName;
    return true;
}

}  // namespace

// Decodes one raw 32-byte directory entry and leaves found.name to the caller. The label bit is
// tested before the directory bit, so an entry with both is a label.
void FatEntryFields(FatVolume& volume, const uint8_t* entry, FoundEntry& found) {
    const uint8_t attr = entry[0x0B];
    found.type = (attr & AttrVolumeLabel) ? FoundEntry::Type::Label
                 : (attr & AttrDirectory) ? FoundEntry::Type::Directory
                                          : FoundEntry::Type::File;
    if (found.type == FoundEntry::Type::Label) {
        // A label is 11 characters in a row with no dot to insert, so only the padding is cut: "MY
        // DISK" keeps its inner space.
        size_t length = 11;
        while (length > 0 && entry[length - 1] == ' ') --length;
        found.shortName = Cp437Text(reinterpret_cast<const char*>(entry), length);
    } else {
        uint8_t name11[ShortNameSize];
        EntryName(entry, name11);
        char shortName[13];
        found.shortName = Cp437Text(shortName, FormatShortName(name11, shortName));
    }
    found.size = found.type == FoundEntry::Type::File ? LoadDword(entry + 0x1C) : 0;
    found.write = WriteStampOf(entry);
    // A write stamp counts as present even when its words are zero, unlike creation and access,
    // where zero means that none was stored. Zero words then decode to month 0 and day 0, which
    // IsRealDate rejects.
    found.write.present = true;
    found.creation = StampFromWords(LoadWord(entry + 0x10), LoadWord(entry + 0x0E), entry[0x0D]);
    // FAT keeps only a date for the last access, so the time reads as midnight.
    found.access = StampFromWords(LoadWord(entry + 0x12), 0);
    // Cleared first, because ReadDots may return without setting either one.
    found.dotWrite = found.dotDotWrite = StoredStamp();
    if (found.type == FoundEntry::Type::Directory) ReadDots(volume, entry, found);
}

namespace {

// Converts to local time, as DOS stamps are. A time that cannot be converted gives a stamp that is
// not present.
StoredStamp HostStamp(const struct statx_timestamp& time) {
    StoredStamp stamp;
    const time_t seconds = static_cast<time_t>(time.tv_sec);
    struct tm local;
    if (localtime_r(&seconds, &local) == nullptr) return stamp;
    stamp.present = true;
    stamp.year = local.tm_year + 1900;
    stamp.month = local.tm_mon + 1;
    stamp.day = local.tm_mday;
    stamp.hour = local.tm_hour;
    stamp.minute = local.tm_min;
    stamp.second = local.tm_sec;
    // A hundredth is 10,000,000 ns, so 987,654,321 ns gives 98.
    stamp.hundredths = static_cast<int>(time.tv_nsec / 10000000);
    return stamp;
}

bool StatBeneath(const HostFolder& folder, const std::string& relative, struct statx& st) {
    const int fd = folder.OpenBeneath(relative, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // With an empty path and AT_EMPTY_PATH, statx describes the descriptor itself, so the name is
    // not looked up a second time outside the folder's rules.
    const bool done = statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) == 0;
    close(fd);
    return done;
}

bool ReadFolderEntry(const FindRecord& record, FoundEntry& found) {
    const FolderListing* listing = nullptr;
    const FolderEntry* entry = FolderFoundEntry(record, listing);
    // The listing may be read only once an entry was found, so the order of the two tests matters.
    if (entry == nullptr || listing->folder == nullptr) return false;
    const std::string relative =
        listing->relative.empty() ? entry->hostName : listing->relative + "/" + entry->hostName;
    struct statx st;
    if (!StatBeneath(*listing->folder, relative, st)) return false;
    found.type = S_ISDIR(st.stx_mode) ? FoundEntry::Type::Directory : FoundEntry::Type::File;
    found.name = entry->hostName;
    found.shortName = Cp437Text(entry->shortName.data(), entry->shortName.size());
    // The size is the listing's 32-bit value, while the stamps are read from the host now.
    found.size = found.type == FoundEntry::Type::File ? entry->size : 0;
    found.write = HostStamp(st.stx_mtime);
    // A FAT write time has no hundredths, so both kinds of drive report 0 here.
    found.write.hundredths = 0;
    found.creation = found.dotWrite = found.dotDotWrite = StoredStamp();
    found.access = HostStamp(st.stx_atime);
    // Not every file system records a creation time; the mask tells whether the field was filled,
    // and otherwise creation stays absent.
    if (st.stx_mask & STATX_BTIME) found.creation = HostStamp(st.stx_btime);
    if (found.type == FoundEntry::Type::Directory) {
        // "." is the directory itself, ".." the one it was found in.
        found.dotWrite = found.write;
        struct statx parent;
        // If the parent cannot be read, only the ".." stamp stays absent and the entry is still
        // reported.
        if (StatBeneath(*listing->folder, listing->relative, parent)) {
            found.dotDotWrite = HostStamp(parent.stx_mtime);
            found.dotDotWrite.hundredths = 0;
        }
    }
    return true;
}

}  // namespace

// Date 5861h, time 6DAFh and tenMs 150 give 2024-03-01 13:45:31 and 50 hundredths: the time word
// holds 15 units of two seconds, and tenMs adds one second and the rest. Fields are taken as they
// stand, so a month of 15 or a second above 59 can come out.
StoredStamp StampFromWords(uint16_t date, uint16_t time, uint8_t tenMs) {
    StoredStamp stamp;
    stamp.present = date != 0 || time != 0 || tenMs != 0;
    stamp.year = 1980 + (date >> 9);
    stamp.month = (date >> 5) & 0x0F;
    stamp.day = date & 0x1F;
    stamp.hour = time >> 11;
    stamp.minute = (time >> 5) & 0x3F;
    stamp.second = (time & 0x1F) * 2 + tenMs / 100;
    stamp.hundredths = tenMs % 100;
    return stamp;
}

bool IsRealDate(const StoredStamp& stamp) {
    static const int days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it indexes the table.
    if (stamp.month < 1 || stamp.month > 12 || stamp.day < 1) return false;
    const bool leap = stamp.year % 4 == 0 && (stamp.year % 100 != 0 || stamp.year % 400 == 0);
    // The table's 29 for February holds for leap years only. 2100 is divisible by 100 but not by
    // 400, so its February ends on the 28th.
    if (stamp.month == 2 && !leap) return stamp.day <= 28;
    return stamp.day <= days[stamp.month - 1];
}

bool IsRealTime(const StoredStamp& stamp) {
    // A real time needs a real date too. Only upper limits are tested, as neither way of making a
    // stamp yields negative time fields.
    return IsRealDate(stamp) && stamp.hour < 24 && stamp.minute < 60 && stamp.second < 60;
}

bool ReadFoundEntry(const FindRecord& record, FoundEntry& found) {
    if (record.searchDrive() & RedirectedDrive) return ReadFolderEntry(record, found);
    return ReadFatEntry(record, found);
}
