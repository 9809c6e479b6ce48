/*
 * Turns a DOS path into a host path below the drive's folder, one component at a time. The walk
 * starts at the current directory or, after a leading separator, at the root, and WalkDirectories
 * calls Descend for the leading directories. ResolveFolderParent hands the last component back
 * unresolved; ResolveFolderDirectory descends into that one too. The result is joined from host
 * names found in listings, not from the typed text.
 */
#include "folder_path.h"

#include "folder_listings.h"
#include "platform/dos_services.h"
#include "platform/host/process/typed_names.h"
#include "platform/host/rules/path_syntax.h"

namespace {

// Directories are looked up among every entry but volume labels, as on FAT volumes.
constexpr uint8_t DirectoryLookupMask = AttrHidden | AttrSystem | AttrDirectory;

// "A/B" gives "A", and "A" gives the empty text, which stands for the root.
std::string ParentOf(const std::string& relative) {
    const size_t slash = relative.rfind('/');
    return slash == std::string::npos ? "" : relative.substr(0, slash);
}

// Moves `relative` into its subdirectory named by the component.
bool Descend(const FolderDriveRef& at, std::string& relative, const char* name, size_t length,
             uint16_t& error) {
    // A path too deep for the tail: one token for its leading directories.
    if (const std::string* walk = TypedPathWalk(name, length)) {
        auto descend = [&at, &relative](const char* inner, size_t innerLength, uint16_t& code) {
            return Descend(at, relative, inner, innerLength, code);
        };
        const char* last;
        size_t lastLength;
        return WalkDirectories(walk->c_str(), descend, last, lastLength, error);
    }
    if (length == 0 || HasWildcardChars(name, length)) {
        error = PathNotFound;
        return false;
    }
    // "." at the root, which shows no "." entry, is the root itself, as DOS reads a path.
    if (length == 1 && name[0] == '.' && relative.empty()) return true;
    FolderListing* listing = KeptListing(at.drive, at.folder, relative, error);
    if (listing == nullptr) return false;
    NamePattern pattern;
    MakeNamePattern(name, length, TypedText(name, length), pattern);
    const FolderEntry* entry = LookupEntry(*listing, pattern, DirectoryLookupMask);
    // The lookup mask also lets plain files match, so a file of that name is refused here.
    if (entry == nullptr || !(entry->attr & AttrDirectory)) {
        error = PathNotFound;
        return false;
    }
    if (entry->hostName == "..") {
        relative = ParentOf(relative);
    } else if (entry->hostName != ".") {
        relative = relative.empty() ? entry->hostName : relative + "/" + entry->hostName;
    }
    return true;
}

}  // namespace

bool ResolveFolderParent(const FolderDriveRef& at, const char* rest, FolderParent& out, uint16_t& error) {
    // A copy, so the caller's current directory stays as it is and out.relative is set only after
    // the whole walk has succeeded.
    std::string relative = at.currentDir;
    const char* p = rest;
    if (IsPathSeparator(*p)) {
        relative.clear();
        ++p;
    }
    auto descend = [&at, &relative](const char* name, size_t length, uint16_t& code) {
        return Descend(at, relative, name, length, code);
    };
    if (!WalkDirectories(p, descend, out.last, out.lastLength, error)) return false;
    out.relative = relative;
    return true;
}

bool ResolveFolderDirectory(const FolderDriveRef& at, const char* rest, std::string& relative,
                            uint16_t& error) {
    FolderParent parent;
    if (!ResolveFolderParent(at, rest, parent, error)) return false;
    relative = parent.relative;
    // Without a last component the parent is already the directory asked for. If this last step
    // fails, relative has been overwritten with the parent all the same.
    return parent.lastLength == 0 || Descend(at, relative, parent.last, parent.lastLength, error);
}
