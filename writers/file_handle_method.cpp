#include "file_handle_method.h"

#include "dir_entry_rewrite.h"
#include "platform/dos_services.h"
#include "platform/dos_text.h"

// "/" counts as a separator as well, since the Linux drives take it as one.
uint16_t DirectoryPartLength(const char* text) {
    uint16_t length = 0;
    for (uint16_t k = 0; text[k] != 0; ++k) {
        const char c = text[k];
        if (c == '\\' || c == ':' || c == '/') length = static_cast<uint16_t>(k + 1);
    }
    return length;
}

bool IsPlainFoundName(const char* name, uint8_t length) {
    uint8_t dots = 0;
    for (uint8_t k = 0; k < length; ++k) {
        const uint8_t c = static_cast<uint8_t>(name[k]);
        if (c < 0x20 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?') return false;
        if (c == '.' && (k == 0 || ++dots > 1)) return false;
    }
    return true;
}

bool IsKeptByOpen(const char* name, uint8_t length) {
    for (uint8_t k = 0; k < length; ++k) {
        const uint8_t c = static_cast<uint8_t>(name[k]);
        if (DosUpper(c) != c || DosUpperCaseChar(c) != c) return false;
    }
    return true;
}

bool SetFileTimeByHandle(const char* targetName, const char* foundName, uint8_t foundLength,
                         PackedDateTime stamp) {
    // A cut directory part could name another file: a part that does not fit is a failed open.
    const uint16_t directoryLength = DirectoryPartLength(targetName);
    if (directoryLength > HandleDirectoryPartMax) return false;
    if (foundLength > FindRecord::NameMax) foundLength = FindRecord::NameMax;
    if (!IsPlainFoundName(foundName, foundLength) || !IsKeptByOpen(foundName, foundLength)) return false;

    char path[HandleDirectoryPartMax + FindRecord::NameMax + 1];
    uint16_t n = 0;
    for (uint16_t k = 0; k < directoryLength; ++k) path[n++] = targetName[k];
    for (uint8_t k = 0; k < foundLength; ++k) path[n++] = foundName[k];
    path[n] = 0;

    uint16_t handle;
    if (!DosOpenFile(path, OpenReadCompatible, handle)) return false;
    // DOS opens a device where the name is a device's (NUL.TXT, CON): the file is not reached.
    if (DosHandleIsDevice(handle)) {
        DosCloseFile(handle);
        return false;
    }
    bool set = DosSetFileTime(handle, TimeWord(stamp), DateWord(stamp));
    if (set && WriteAllStamps) {
        set = DosSetFileCreationTime(handle, TimeWord(stamp), DateWord(stamp)) &&
              DosSetFileAccessDate(handle, DateWord(stamp));
    }
    // DOS writes the stamp into the entry at the close, so it is made whatever the set-time gave.
    const bool closed = DosCloseFile(handle);
    return set && LastError == 0 && closed;
}
