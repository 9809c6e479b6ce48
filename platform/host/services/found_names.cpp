// DosFoundName: a found entry as the user knows it. Lines show the long name of an entry on
// a FAT volume (fat/fat_find.cpp reads it from the slots before the entry) and the host name of an
// entry in a host folder; the 8.3 name where there is none, with --short-names and with --cp437.
#include <string.h>

#include <string>

#include "platform/dos_services.h"
#include "platform/host/console/output_buffer.h"
#include "platform/host/console/shell_quoting.h"
#include "platform/host/drives/drive_table.h"
#include "platform/host/fat/fat_find.h"
#include "platform/host/folder/folder_services.h"
#include "platform/host/process/cp437.h"
#include "platform/host/process/typed_names.h"
#include "platform/host/rules/find_record_match.h"
#include "platform/host/rules/long_names.h"

uint16_t DosFoundName(const FindRecord& record, char* name) {
    // The line carries a token that the output turns into the long name (which neither fits the
    // core's 8.3 room nor may lose its characters to code page 437).
    if (HostShowsLongNames()) {
        const uint8_t driveNumber = record.bytes[FindRecord::SearchDriveOffset];
        if (driveNumber & RedirectedDrive) {
            std::string hostName;
            if (FolderFoundName(record, hostName))
                return static_cast<uint16_t>(FoundNameToken(hostName.data(), hostName.size(), name));
        } else {
            DriveEntry* drive =
                (driveNumber >= 1 && driveNumber <= DriveLetters) ? FatDrive(driveNumber - 1) : nullptr;
            LongNameUtf8 longName;
            if (drive != nullptr && FatFoundLongName(drive->volume, record, longName))
                return static_cast<uint16_t>(FoundNameToken(longName.text, longName.length, name));
        }
    }
    // An 8.3 name that holds a control byte (only a damaged disk has one) goes as a token too, so
    // that the line shows it quoted and stays one line.
    if (HostOutputAsUtf8() && HostOutputHook == nullptr &&
        HoldsControlCharacters(record.nameChars(), record.nameLength())) {
        std::string utf8;
        for (size_t k = 0; k < record.nameLength(); ++k) {
            char encoded[4];
            utf8.append(encoded,
                        EncodeUtf8(Cp437ToUnicode(static_cast<uint8_t>(record.nameChars()[k])), encoded));
        }
        return static_cast<uint16_t>(FoundNameToken(utf8.data(), utf8.size(), name));
    }
    memcpy(name, record.nameChars(), record.nameLength());
    return static_cast<uint16_t>(record.nameLength());
}
