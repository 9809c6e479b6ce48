#include "path_syntax.h"

bool SplitDrive(const char* path, uint8_t currentDrive, uint8_t& drive, const char*& rest, uint16_t& error) {
    drive = currentDrive;
    rest = path;
    if (path[0] == 0 || path[1] != ':') return true;
    const uint8_t letter = DosUpper(static_cast<uint8_t>(path[0]));
    if (letter < 'A' || letter > 'Z') {
        error = PathNotFoundError;
        return false;
    }
    drive = static_cast<uint8_t>(letter - 'A');
    rest = path + 2;
    return true;
}
