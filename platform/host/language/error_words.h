// What each error number that the program reports means, in words: the German text, which the
// catalogues translate. The lines of the Linux program say the reason and keep the number.
#pragma once
#include <stdint.h>

const char* ErrorWords(uint16_t code);

// The Linux program's error lines (German, for the catalogues): %1 the entry or target quoted,
// %2 the reason, %3 the DOS error number; the geometry line's %1 is the drive letter.
extern const char FileErrorLine[];
extern const char DirectoryErrorLine[];
extern const char NotFoundLine[];
extern const char NoGeometryLine[];
