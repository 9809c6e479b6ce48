// The DOS error numbers that stand for host errors on a folder drive, as a network redirector
// would report them.
#pragma once
#include <stdint.h>

// `notFound` is the number for ENOENT: 2 (file not found) or 3 (path not found).
uint16_t DosErrorOf(int hostErrno, uint16_t notFound);
