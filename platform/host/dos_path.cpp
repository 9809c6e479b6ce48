/*
 * Walks a DOS path through FAT directories. ResolveParent picks the drive and the starting
 * directory, then calls Descend for each component that a separator follows, and leaves the last
 * one unresolved for the caller. ResolveDirectory adds one more Descend for that last component.
 */
#include "dos_path.h"

#include "directory_scan.h"
#include "drive_table.h"
#include "platform/dos_services.h"

namespace {

constexpr uint16_t PathNotFound = 3;
constexpr uint16_t CriticalBase = 150;
// Directories are looked up among every entry but volume labels.
constexpr uint8_t DirectoryLookupMask = AttrHidden | AttrSystem | AttrDirectory;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Moves `dir` into its subdirectory named by the component.
bool Descend(DirRef& dir, const char* name, size_t length, uint16_t& error) {
    if (length == 0 || HasWildcardChars(name, length)) {
        error = PathNotFound;
        return false;
    }
    uint8_t tmpl[ShortNameSize];
    MakeTemplate(name, length, tmpl);
    uint32_t index = 0;
    uint8_t entry[32];
    uint8_t code = 0;
    // A match that is not a directory does not end the search: the continue below belongs to this
    // loop and resumes at the slot after it.
    for (uint32_t start = 0;; start = index + 1) {
        switch (ScanDirectory(dir, start, tmpl, DirectoryLookupMask, index, entry, code)) {
            case ScanResult::NoMore:
                error = PathNotFound;
                return false;
            case ScanResult::Failed:
                // Critical-error code 2 is reported as 152.
                error = static_cast<uint16_t>(CriticalBase + code);
                return false;
            case ScanResult::Found:
                if (!(entry[11] & AttrDirectory)) continue;
                dir = DirectoryAt(*dir.volume, EntryCluster(*dir.volume, entry));
                return true;
        }
    }
}

}  // namespace

bool ResolveParent(const char* path, ParentPath& out, uint16_t& error) {
    const char* p = path;
    uint8_t drive = CurrentDrive();
    if (p[0] != 0 && p[1] == ':') {
        const uint8_t letter = DosUpper(static_cast<uint8_t>(p[0]));
        if (letter < 'A' || letter > 'Z') {
            error = PathNotFound;
            return false;
        }
        drive = static_cast<uint8_t>(letter - 'A');
        p += 2;
    }
    DriveEntry* entry = FatDrive(drive);
    if (entry == nullptr) {
        error = PathNotFound;
        return false;
    }
    // A copy, so the walk leaves the drive's current directory as it is.
    DirRef dir = entry->currentDir;
    if (IsSeparator(*p)) {
        dir = RootDirectory(entry->volume);
        // Only one leading separator is skipped. A second one makes an empty component, which
        // Descend refuses with error 3.
        ++p;
    }
    for (;;) {
        const char* end = p;
        while (*end != 0 && !IsSeparator(*end)) ++end;
        if (*end == 0) {
            out.drive = drive;
            out.dir = dir;
            out.last = p;
            out.lastLength = static_cast<size_t>(end - p);
            return true;
        }
        if (!Descend(dir, p, static_cast<size_t>(end - p), error)) return false;
        p = end + 1;
    }
}

bool ResolveDirectory(const char* path, uint8_t& drive, DirRef& dir, uint16_t& error) {
    ParentPath parent;
    if (!ResolveParent(path, parent, error)) return false;
    drive = parent.drive;
    dir = parent.dir;
    // With nothing after the last separator, or for a bare C:, the parent is the answer itself.
    // When this last step fails, `drive` and `dir` already hold the parent's values.
    return parent.lastLength == 0 || Descend(dir, parent.last, parent.lastLength, error);
}
