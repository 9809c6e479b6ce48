/*
 * Builds the drive table from the command-line options. ConfigureDrives empties the old state,
 * installs the flush and held-stamp hooks, maps each drive and then chooses the current drive and
 * directory. MapDrive serves a folder through MapFolder; any other path is split into image and
 * address, opened, located and parsed before its table entry is filled. The first problem is
 * reported and ends the setup with false. Notes, such as an image that can only be read, are
 * reported without stopping it.
 */
#include "drive_setup.h"

#include <ctype.h>
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "drive_table.h"
#include "platform/dos_services.h"
#include "platform/dos_text.h"
#include "platform/host/console/disk_sync.h"
#include "platform/host/console/line_writer.h"
#include "platform/host/console/run_end.h"
#include "platform/host/fat/directory_scan.h"
#include "platform/host/fat/fat_files.h"
#include "platform/host/fat/fat_path.h"
#include "platform/host/fat/image_file.h"
#include "platform/host/fat/image_runs.h"
#include "platform/host/fat/name_index.h"
#include "platform/host/fat/partition_table.h"
#include "platform/host/fat/stamp_batch.h"
#include "platform/host/folder/folder_listings.h"
#include "platform/host/folder/folder_path.h"
#include "platform/host/folder/folder_services.h"
#include "platform/host/process/host_arguments.h"
#include "platform/host/process/host_report.h"

namespace {

// The constant false lets a caller report and fail in one return statement.
bool Complain(const std::string& text) {
    HostReport("%s", text.c_str());
    return false;
}

// "OFFSET" of "PATH@@OFFSET", as mtools reads it: a number (decimal, or hexadecimal after 0x)
// of bytes, or of 1024, 1024^2, 1024^3 or 512 bytes with the suffix K, M, G or S.
bool ParseByteOffset(const char* text, uint64_t& offset) {
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex) text += 2;
    // The first character must be a digit because strtoull itself would take leading blanks and a
    // sign, and would turn -1 into a huge offset.
    if (!isxdigit(static_cast<unsigned char>(*text)) || (!hex && !isdigit(static_cast<unsigned char>(*text))))
        return false;
    char* end = nullptr;
    errno = 0;
    offset = strtoull(text, &end, hex ? 16 : 10);
    // errno was cleared before the call, so a value here means that the number does not fit 64
    // bits.
    if (errno != 0) return false;
    int shift = 0;
    switch (*end) {
        case 0: break;
        case 'K':
        case 'k': shift = 10; break;
        case 'M':
        case 'm': shift = 20; break;
        case 'G':
        case 'g': shift = 30; break;
        case 'S':
        case 's': shift = 9; break;
        default: return false;
    }
    // Nothing may follow the suffix: 63S is 63 * 512 = 32256, while 1KB is refused.
    if (shift != 0 && end[1] != 0) return false;
    // Checked before the shift, which would silently drop high bits. With K the largest number
    // accepted is 2^54 - 1.
    if (offset > (UINT64_MAX >> shift)) return false;
    offset <<= shift;
    return true;
}

// "PATH#N" picks partition N of PATH.
void SplitPartition(std::string& path, int& partition) {
    const size_t hash = path.rfind('#');
    // One to five digits must follow the last #, so atoi below cannot overflow. Otherwise the #
    // stays part of the file name and `partition` keeps its value.
    if (hash == std::string::npos || hash + 1 == path.size() || hash + 6 < path.size()) return;
    for (size_t i = hash + 1; i < path.size(); ++i) {
        if (path[i] < '0' || path[i] > '9') return;
    }
    partition = atoi(path.c_str() + hash + 1);
    path.resize(hash);
}

// "PATH#N" picks partition N of PATH and "PATH@@OFFSET" the volume at a byte offset, unless a
// file of that very name exists. False, with the reason, for an offset that does not parse.
bool SplitAddress(const char* source, bool exists, std::string& path, int& partition, uint64_t& offset,
                  bool& atOffset, std::string& why) {
    path = source;
    partition = 0;
    atOffset = false;
    // An existing file wins, even when its name holds # or @@.
    if (exists) return true;
    // An offset rules out a partition: once @@ is found, a # before it stays in the path.
    // disk.img@@32256 gives disk.img and 32256.
    const size_t at = path.rfind("@@");
    if (at != std::string::npos) {
        if (!ParseByteOffset(source + at + 2, offset)) {
            why = std::string(source) + ": OFFSET of PATH@@OFFSET must be a number of bytes, "
                                        "with K, M, G or S (512) after it if need be";
            return false;
        }
        atOffset = true;
        path.resize(at);
        return true;
    }
    SplitPartition(path, partition);
    // A shortened path shows that a number was given, which tells an explicit #0 from no # at all.
    if (path.size() != strlen(source) && partition == 0) {
        why = std::string(source) +
              ": partitions are numbered from 1, as Linux numbers them "
              "(the whole image is " +
              path + ")";
        return false;
    }
    return true;
}

bool MapFolder(DriveEntry& drive, const std::string& name, const char* path) {
    std::unique_ptr<HostFolder> folder(new HostFolder);
    const int result = folder->Open(path);
    // A negative result is a negated errno. The table entry is still untouched here, so a folder
    // that fails to open leaves the drive unmapped.
    if (result < 0) return Complain(name + " " + path + ": " + strerror(-result));
    drive.kind = DriveKind::HostFolder;
    drive.folder = std::move(folder);
    drive.folderDir.clear();
    return true;
}

bool MapDrive(const DriveMapping& mapping) {
    const char letter = DosUpper(mapping.letter);
    const std::string name = std::string(1, letter) + ":";
    if (letter < 'A' || letter > 'Z')
        return Complain(std::string("bad drive letter in --drive ") + mapping.path);
    DriveEntry& drive = DriveAt(static_cast<uint8_t>(letter - 'A'));
    // Each letter can be mapped once; a later mapping does not replace an earlier one.
    if (drive.kind != DriveKind::Unmapped) return Complain(name + " is mapped twice");
    // The path is asked about once: a folder, an image or device by that very name, or a name
    // with a partition or an offset after it.
    struct stat st;
    const bool exists = stat(mapping.path, &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        // --image insists on an image or a device, so a folder is refused here although --drive
        // would serve it.
        if (mapping.imageOnly)
            return Complain(std::string("--image ") + mapping.path +
                            ": a folder, not an image or a device (serve a folder with --drive " + name +
                            "=" + mapping.path + ")");
        return MapFolder(drive, name, mapping.path);
    }

    std::string path;
    int partition;
    uint64_t offset = 0;
    bool atOffset;
    std::string why;
    if (!SplitAddress(mapping.path, exists, path, partition, offset, atOffset, why))
        return Complain(name + " " + why);
    ReadOnlyReason inUse;
    // `st` holds data only when stat succeeded. A path that had its suffix cut off was never asked
    // about, hence nullptr.
    const int image = OpenImage(path.c_str(), why, inUse, exists ? &st : nullptr);
    if (image < 0) return Complain(name + " " + why);
    // Each of these reasons only limits the image to reading: the user is told and the mapping
    // goes on.
    if (inUse == ReadOnlyReason::Mounted) {
        HostReport("%s %s is mounted by the system: used read-only, no stamp is written there", name.c_str(),
                   path.c_str());
    } else if (inUse == ReadOnlyReason::LockedByAnother) {
        HostReport("%s %s is locked by another process (an emulator running on it?): used "
                   "read-only, no stamp is written there",
                   name.c_str(), path.c_str());
    } else if (inUse == ReadOnlyReason::WriteRefused) {
        HostReport("%s %s cannot be opened for writing (%s): used read-only, no stamp is written there",
                   name.c_str(), path.c_str(), strerror(Image(image).refusal));
    } else if (inUse == ReadOnlyReason::ReadOnlyDevice) {
        HostReport("%s %s is a read-only device: used read-only, no stamp is written there", name.c_str(),
                   path.c_str());
    }
    VolumeExtent extent;
    // Without @@ the partition number decides, and 0 means that none was named.
    if (atOffset ? !LocateFatVolumeAt(image, offset, extent, why)
                 : !LocateFatVolume(image, partition, extent, why)) {
        return Complain(name + " " + mapping.path + ": not a usable FAT volume: " + why);
    }
    if (!extent.note.empty()) HostReport("%s %s: %s", name.c_str(), mapping.path, extent.note.c_str());
    FatLayout layout;
    std::string note;
    if (!ParseBootSector(extent.boot, extent.length, layout, why, &note)) {
        return Complain(name + " " + mapping.path + ": not a usable FAT volume: " + why);
    }
    if (!note.empty()) HostReport("%s %s: %s", name.c_str(), mapping.path, note.c_str());
    // Nothing can fail from here on, so the entry becomes a FAT drive only after its boot sector
    // has parsed.
    drive.kind = DriveKind::FatImage;
    drive.volume = FatVolume();
    drive.volume.letter = letter;
    drive.volume.image = image;
    drive.volume.offset = extent.offset;
    drive.volume.layout = layout;
    // Must follow the assignments above, since the root is derived from the volume as it stands in
    // the table.
    drive.currentDir = RootDirectory(drive.volume);
    return true;
}

bool SetCurrentDirectory(const char* text) {
    // The test for an empty text comes first, so that text[1] is read only when there is a first
    // character.
    if (text[0] == 0 || text[1] != ':')
        return Complain(std::string("--cd ") + text + ": give a drive, as in C:\\DIR");
    const uint8_t letter = DosUpper(static_cast<uint8_t>(text[0]));
    if (letter < 'A' || letter > 'Z' ||
        DriveAt(static_cast<uint8_t>(letter - 'A')).kind == DriveKind::Unmapped) {
        return Complain(std::string("--cd ") + text + ": the drive is not mapped");
    }
    const uint8_t current = static_cast<uint8_t>(letter - 'A');
    // The current drive changes even if the directory is then not found; ConfigureDrives returns
    // false in that case.
    SetCurrentDrive(current);
    DriveEntry& drive = DriveAt(current);
    // The path as a target's would reach the drive: long names and what code page 437 cannot
    // hold as tokens.
    std::string path;
    // A path that is too long counts as not found. `error` is not shown either: every failure from
    // here on gives the same message.
    bool found = TypedArgumentForm(text, path) && path.size() <= SearchPatternMax;
    uint16_t error;
    if (found && drive.kind == DriveKind::HostFolder) {
        std::string relative;
        // The + 2 steps over the letter and colon, as the drive is already chosen. The result goes
        // to a local first, so a failed lookup leaves folderDir alone.
        found = ResolveFolderDirectory(FolderRef(current, drive), path.c_str() + 2, relative, error);
        if (found) drive.folderDir = relative;
    } else if (found) {
        DirRef dir;
        found = ResolveDirectory(drive.currentDir, path.c_str() + 2, dir, error);
        if (found) drive.currentDir = dir;
    }
    if (!found) return Complain(std::string("--cd ") + text + ": no such directory");
    return true;
}

// A break ends the run with 255 whatever the flush gives.
void SyncImagesOnBreak() { SyncWrittenImages(); }

// Unlike the break's version, this one reports a failed flush and passes the result on to its
// caller.
bool SyncImages() {
    if (SyncWrittenImages()) return true;
    HostReport(
        "an image could not be flushed to its disk (fdatasync failed): the stamps reported since the last "
        "flush may not be on it");
    return false;
}

}  // namespace

bool ConfigureDrives(const HostOptions& options) {
    // Starting from an empty table lets a second call in the same process map the same letters
    // again. The hooks follow before any image is opened.
    ResetDrives();
    // Whatever ends the run, the images and devices it wrote are flushed to their disks first; a
    // normal end learns whether that worked.
    HostSetExitFlush(SyncImagesOnBreak);
    HostSetDiskSync(SyncImages);
    HostSetPendingWrites(WriteHeldStamps);
    SetImageLockWait(options.waitMilliseconds);
    HostFolder::LeaveOutLinksBack(options.recursive);
    // Stops at the first mapping that fails; those made before it stay in the table until
    // ResetDrives.
    for (size_t i = 0; i < options.driveCount; ++i) {
        if (!MapDrive(options.drives[i])) return false;
    }
    // Without any mapping, the current host folder is drive C:.
    if (options.driveCount == 0 && !MapFolder(DriveAt(2), "C:", ".")) return false;
    // C: is preferred. If it is unmapped, the lowest mapped letter is taken: with only D: and F:,
    // the current drive becomes 3.
    SetCurrentDrive(2);
    if (DriveAt(2).kind == DriveKind::Unmapped) {
        for (uint8_t d = 0; d < DriveLetters; ++d) {
            if (DriveAt(d).kind != DriveKind::Unmapped) {
                SetCurrentDrive(d);
                break;
            }
        }
    }
    // Comes last because --cd may name only a drive that is already mapped, and it overrides the
    // choice above.
    return options.currentDir == nullptr || SetCurrentDirectory(options.currentDir);
}

// Works from the top down: held stamps, open handles and remembered lookups go before the images
// they were made from, and the table entries go last. Held stamps are dropped here, not written.
void ResetDrives() {
    ForgetHeldStamps();
    CloseAllFatHandles();
    CloseAllFolderHandles();
    ForgetDirectoryChains();
    ForgetListings();
    ForgetLastMatch();
    ForgetNameIndexes();
    CloseAllImages();
    CloseImageRunRing();
    // Assigning a fresh entry also destroys the HostFolder that the old one owned, so the folder
    // handles are closed before this.
    for (uint8_t d = 0; d < DriveLetters; ++d) DriveAt(d) = DriveEntry();
    SetCurrentDrive(2);
}
