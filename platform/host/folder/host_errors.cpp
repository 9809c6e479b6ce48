#include "host_errors.h"

#include <errno.h>

namespace {

constexpr uint16_t PathNotFound = 3;
constexpr uint16_t TooManyOpenFiles = 4;
constexpr uint16_t AccessDenied = 5;
constexpr uint16_t CriticalBase = 150;     // 150 + the critical-error code, as everywhere
constexpr uint8_t WriteProtected = 0;
constexpr uint8_t GeneralFailure = 12;

}  // namespace

uint16_t DosErrorOf(int hostErrno, uint16_t notFound) {
    switch (hostErrno) {
        case ENOENT: return notFound;
        case ENOTDIR: case ENAMETOOLONG: case ELOOP: case EXDEV: return PathNotFound;
        case EACCES: case EPERM: return AccessDenied;
        case EMFILE: case ENFILE: return TooManyOpenFiles;
        case EROFS: return CriticalBase + WriteProtected;
        default: return CriticalBase + GeneralFailure;
    }
}
