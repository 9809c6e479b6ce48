#include "fat_path.h"

#include "directory_scan.h"
#include "platform/dos_errors.h"
#include "platform/dos_services.h"
#include "platform/host/process/typed_names.h"

namespace {

// Directories are looked up among every entry but volume labels.
constexpr uint8_t DirectoryLookupMask = AttrHidden | AttrSystem | AttrDirectory;

// Moves `dir` into the directory that `entry`, found in it at slot `index`, names. A
// subdirectory must be one (IsSubdirectory); "." and ".." are the first two slots of a directory
// that was checked when it was entered, so they lead to it and to its parent.
bool Enter(DirRef& dir, const uint8_t* entry, uint32_t index, uint16_t& error) {
    const DirRef target = DirectoryAt(*dir.volume, EntryCluster(*dir.volume, entry));
    uint8_t code = 0;
    if (entry[0] == '.') {
        const bool dotDot = entry[1] == '.';
        if (index == (dotDot ? 1u : 0u) && (dotDot || target.cluster == dir.cluster)) {
            dir = target;
            return true;
        }
        code = ReportDamage(*dir.volume, "a \".\" or \"..\" entry stands where a directory has none");
    } else if (IsSubdirectory(target, dir, index, code)) {
        dir = target;
        return true;
    }
    error = static_cast<uint16_t>(CriticalErrorBase + code);
    return false;
}

// Moves `dir` into its subdirectory named by the component.
bool Descend(DirRef& dir, const char* name, size_t length, uint16_t& error) {
    // A path too deep for the tail: one token for its leading directories.
    if (const std::string* walk = TypedPathWalk(name, length)) {
        auto descend = [&dir](const char* inner, size_t innerLength, uint16_t& code) {
            return Descend(dir, inner, innerLength, code);
        };
        const char* last;
        size_t lastLength;
        return WalkDirectories(walk->c_str(), descend, last, lastLength, error);
    }
    if (length == 0 || HasWildcardChars(name, length)) {
        error = PathNotFound;
        return false;
    }
    // "." at the root, which holds no "." entry, is the root itself, as DOS reads a path.
    if (length == 1 && name[0] == '.' && dir.cluster == RootDirectory(*dir.volume).cluster) return true;
    NamePattern tmpl;
    MakeNamePattern(name, length, TypedText(name, length), tmpl);
    uint32_t index = 0;
    uint8_t entry[32];
    if (RememberedEntry(dir, tmpl, DirectoryLookupMask, index, entry) &&
        (entry[DirEntry::AttrOffset] & AttrDirectory)) {
        return Enter(dir, entry, index, error);
    }
    uint8_t code = 0;
    for (uint32_t start = 0;; start = index + 1) {
        switch (ScanDirectory(dir, start, tmpl, DirectoryLookupMask, index, entry, code)) {
            case ScanResult::NoMore: error = PathNotFound; return false;
            case ScanResult::Failed: error = static_cast<uint16_t>(CriticalErrorBase + code); return false;
            case ScanResult::Found:
                if (!(entry[DirEntry::AttrOffset] & AttrDirectory)) continue;
                return Enter(dir, entry, index, error);
        }
    }
}

}  // namespace

bool ResolveParent(const DirRef& current, const char* rest, ParentPath& out, uint16_t& error) {
    const char* p = rest;
    DirRef dir = current;
    if (IsPathSeparator(*p)) {
        dir = RootDirectory(*current.volume);
        ++p;
    }
    auto descend = [&dir](const char* name, size_t length, uint16_t& code) {
        return Descend(dir, name, length, code);
    };
    if (!WalkDirectories(p, descend, out.last, out.lastLength, error)) return false;
    out.dir = dir;
    return true;
}

bool ResolveDirectory(const DirRef& current, const char* rest, DirRef& dir, uint16_t& error) {
    ParentPath parent;
    if (!ResolveParent(current, rest, parent, error)) return false;
    dir = parent.dir;
    return parent.lastLength == 0 || Descend(dir, parent.last, parent.lastLength, error);
}
