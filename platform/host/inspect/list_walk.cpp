#include "list_walk.h"

#include <string.h>

#include <string>
#include <vector>

#include "entry_stamps.h"
#include "list_rows.h"
#include "platform/dos_errors.h"
#include "platform/dos_services.h"
#include "platform/host/console/line_writer.h"
#include "platform/host/console/output_buffer.h"
#include "platform/host/drives/drive_table.h"
#include "platform/host/fat/directory.h"
#include "platform/host/fat/directory_scan.h"
#include "platform/host/rules/dos_names.h"
#include "platform/host/rules/find_record_match.h"
#include "platform/host/process/cp437.h"
#include "platform/host/process/output_streams.h"
#include "platform/host/process/typed_names.h"

namespace {

// The run's own lines for what a listing cannot find or enter.
constexpr char NotFoundText[] = "Fehler %1: Konnte Datei %2 nicht finden!?";
constexpr char DirectoryErrorText[] = "Fehler %1 bei Verzeichnis %2!";
constexpr size_t WriteAt = 64 * 1024;

bool Json = false;
bool Recursive = false;
std::string Rows;  // what waits for standard output
FoundEntry Found;  // the room of every entry's fields, used again

void ShowRows() {
    if (!Rows.empty()) WriteStandardOutput(Rows.data(), Rows.size());
    Rows.clear();
}

// An error line goes to standard error after the rows before it.
void ErrorLine(Message message, const char* german, uint16_t code, const char* name, size_t length) {
    ShowRows();
    DosNoteFailedTarget();
    const MessageArgument arguments[2] = {{nullptr, code}, {name, static_cast<uint16_t>(length)}};
    DosShowMessage(message, german, arguments);
    FlushOutput();
}

// Tail text (code page 437, tokens) as UTF-8.
void AppendTailText(std::string& out, const char* text, size_t length) {
    char encoded[4];
    for (size_t at = 0; at < length;) {
        const std::string* utf8 = nullptr;
        const size_t token = text[at] == '<' ? TypedToken(text + at, length - at, utf8) : 0;
        if (token != 0) {
            out += *utf8;
            at += token;
            continue;
        }
        out.append(encoded, EncodeUtf8(Cp437ToUnicode(static_cast<uint8_t>(text[at++])), encoded));
    }
}

bool IsDot(const FindRecord& r) {
    const char* name = r.nameChars();
    return name[0] == '.' && (r.nameLength() == 1 || (r.nameLength() == 2 && name[1] == '.'));
}

// The name a line shows for the match: its long name, or its 8.3 name (--short-names, --cp437).
void AppendShownName(std::string& out, const FindRecord& r) {
    if (HostShowsLongNames() && Found.type != FoundEntry::Type::Label) out += Found.name;
    else AppendTailText(out, r.nameChars(), r.nameLength());
}

// Every match of `pattern`, named after `prefix`; true when there was one.
bool ListMatches(const std::string& pattern, bool skipDots, std::string& prefix) {
    bool found = false;
    FindRecord record;
    DosFindFirst(pattern.c_str(), AttrAllEntries, record);
    while (LastError == 0) {
        if (record.attr() != AttrLongName && !(record.attr() & AttrDevice) && !(skipDots && IsDot(record))) {
            found = true;
            if (ReadFoundEntry(record, Found)) {
                const size_t base = prefix.size();
                AppendShownName(prefix, record);
                AppendListRow(Rows, prefix, Found, Json);
                prefix.resize(base);
                if (Rows.size() >= WriteAt) ShowRows();
            }
        }
        DosFindNext(record);
    }
    return found;
}

// Every directory below `directory` (a tail path ending in "\"), depth first in directory order:
// the component's matches there, then its own directories.
void Walk(std::string& directory, std::string& prefix, const std::string& component, bool dotComponent,
          bool& found) {
    FindRecord record;
    DosFindFirst((directory + "*.*").c_str(), AttrAllEntries, record);
    while (LastError == 0) {
        if ((record.attr() & AttrDirectory) && record.attr() != AttrLongName && !IsDot(record)) {
            const size_t base = directory.size(), named = prefix.size();
            directory.append(record.nameChars(), record.nameLength());
            directory += '\\';
            if (directory.size() + component.size() > SearchPatternMax) {
                // Deeper than a search can reach: the line the run gives, and on.
                std::string name = prefix;
                AppendTailText(name, record.nameChars(), record.nameLength());
                ErrorLine(Message::DirectoryError, DirectoryErrorText, PathNotFound, name.data(),
                          name.size());
            } else {
                if (ReadFoundEntry(record, Found)) AppendShownName(prefix, record);
                prefix += '\\';
                if (!dotComponent && ListMatches(directory + component, true, prefix)) found = true;
                Walk(directory, prefix, component, dotComponent, found);
            }
            directory.resize(base);
            prefix.resize(named);
        }
        DosFindNext(record);
    }
}

// A FAT directory below the target's, every entry of it listed ("*.*"): its slots read block by
// block, each live entry's row made from its own 32 bytes and long name, the same that a search
// reports; then each of its directories the same way. The directories are those a search enters:
// each must be one as fsck.fat knows one (IsSubdirectory), else its line, and the walk goes on.
struct Below {
    DirRef dir;
    std::string shownName;
};

// `rows`: this directory's own rows too (the target's directory has had them from its search).
void ListWhole(const DirRef& dir, std::string& prefix, bool rows, bool& found) {
    std::vector<Below> below;
    uint8_t block[512];
    uint8_t code = 0;
    for (uint32_t first = 0; first < MaxDirSlots; first += SlotsPerBlock) {
        const uint8_t* slot = nullptr;
        uint32_t place = 0;
        if (ReadDirSlotInBlock(dir, first, slot, place, code) != SlotRead::Ok) break;
        memcpy(block, slot - place * 32, sizeof block);
        bool end = false;
        for (uint32_t k = place; k < SlotsPerBlock && !end; ++k) {
            const uint8_t* entry = block + k * 32;
            end = entry[0] == 0;
            const uint8_t attr = entry[0x0B];
            if (end || entry[0] == 0xE5 || (attr & 0x3F) == AttrLongName || entry[0] == '.') continue;
            if (!rows && !(attr & AttrDirectory)) continue;
            FatEntryFields(*dir.volume, entry, Found);
            LongNameUtf8 longName;
            const uint32_t index = first - place + k;
            const bool hasLong = HostShowsLongNames() && Found.type != FoundEntry::Type::Label &&
                                 EntryLongName(dir, index, entry, entry, k, longName);
            if (hasLong) {
                Found.name.assign(longName.text, longName.length);
            } else {
                // A name kept in lower case by its flags shows as those systems show it.
                uint8_t name11[ShortNameSize];
                char lower[13];
                EntryName(entry, name11);
                Found.name.clear();
                if (HostShowsLongNames() && FormatCaseFlaggedName(entry, name11, lower))
                    AppendTailText(Found.name, lower, strlen(lower));
                else Found.name = Found.shortName;
            }
            const size_t base = prefix.size();
            prefix += Found.name;
            if (rows) {
                found = true;
                AppendListRow(Rows, prefix, Found, Json);
                if (Rows.size() >= WriteAt) ShowRows();
            }
            if (Found.type == FoundEntry::Type::Directory) {
                const DirRef inside = DirectoryAt(*dir.volume, EntryCluster(*dir.volume, entry));
                uint8_t damage = 0;
                if (IsSubdirectory(inside, dir, index, damage)) {
                    below.push_back({inside, Found.name});
                } else {
                    ErrorLine(Message::DirectoryError, DirectoryErrorText,
                              static_cast<uint16_t>(CriticalErrorBase + damage), prefix.data(),
                              prefix.size());
                }
            }
            prefix.resize(base);
        }
        if (end) break;
        first -= place;
    }
    for (const Below& b : below) {
        const size_t base = prefix.size();
        prefix += b.shownName;
        prefix += '\\';
        ListWhole(b.dir, prefix, true, found);
        prefix.resize(base);
    }
}

// The directory that a search of `directory` + "*.*" lists, where it is one of a FAT volume.
bool FatDirectoryOf(const std::string& directory, DirRef& dir) {
    FindRecord record;
    DosFindFirst((directory + "*.*").c_str(), AttrAllEntries, record);
    const uint8_t drive = record.searchDrive();
    if (LastError != 0 || (drive & RedirectedDrive) || drive < 1 || drive > DriveLetters) return false;
    DriveEntry* entry = FatDrive(static_cast<uint8_t>(drive - 1));
    if (entry == nullptr) return false;
    dir.volume = &entry->volume;
    dir.cluster = entry->volume.layout.type == FatType::Fat32 ? record.dirCluster32() : record.dirCluster();
    return true;
}

size_t DirectoryPart(const std::string& target) {
    const size_t at = target.find_last_of("\\/:");
    return at == std::string::npos ? 0 : at + 1;
}

void ListTarget(std::string target) {
    // A bare drive is its current directory, as "C:." finds it.
    if (target.size() == 2 && target[1] == ':') target += '.';
    std::string prefix;
    bool found = ListMatches(target, false, prefix);
    const uint16_t topError = LastError;
    if (Recursive) {
        const size_t part = DirectoryPart(target);
        std::string directory = target.substr(0, part);
        const std::string component = target.substr(part);
        const bool dotComponent = component == "." || component == "..";
        DirRef top;
        if ((component == "*.*" || component == "*") && FatDirectoryOf(directory, top)) {
            // Every entry below: read straight from the directories, as the walk's searches would
            // report them.
            ListWhole(top, prefix, false, found);
        } else {
            Walk(directory, prefix, component, dotComponent, found);
        }
    }
    if (!found) ErrorLine(Message::NotFound, NotFoundText, topError, target.data(), target.size());
}

bool TakesValue(const char* option, size_t length) {
    if (length != 2) return false;
    const char letter = static_cast<char>(option[1] & ~0x20);
    return letter == 'T' || letter == 'D' || letter == 'G' || letter == 'J' || letter == 'F' || letter == 'V';
}

}  // namespace

void ListTargets(const char* tail, size_t length, bool recursive, bool json) {
    Json = json;
    Recursive = recursive;
    Rows.reserve(WriteAt + 4096);
    if (!json) AppendListHeading(Rows);
    bool skipNext = false, targetNext = false;
    for (size_t at = 0; at < length;) {
        const char* arg = tail + at;
        const size_t n = strnlen(arg, length - at);
        at += n + 1;
        if (n == 0) continue;
        if (skipNext) {
            skipNext = false;
            continue;
        }
        if (!targetNext && (arg[0] == '/' || arg[0] == '-')) {
            // An option: its value may be the next argument; a lone "/" makes the next a target.
            targetNext = n == 1;
            skipNext = TakesValue(arg, n);
            continue;
        }
        targetNext = false;
        ListTarget(std::string(arg, n));
    }
    ShowRows();
    DosExit(0);
}
