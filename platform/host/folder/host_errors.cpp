/*
 * Maps a host errno to a DOS error by a plain switch; the caller chooses the number for ENOENT
 * alone, and an errno not listed becomes a general failure.
 */
#include "host_errors.h"

#include <errno.h>

#include "platform/dos_errors.h"

uint16_t DosErrorOf(int hostErrno, uint16_t notFound) {
    switch (hostErrno) {
        case ENOENT: return notFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
        case EXDEV: return PathNotFound;
        case EACCES:
        case EPERM: return AccessDenied;
        case EMFILE:
        case ENFILE: return TooManyOpenFiles;
        case EROFS: return CriticalErrorBase + WriteProtected;
        default: return CriticalErrorBase + GeneralFailure;
    }
}
