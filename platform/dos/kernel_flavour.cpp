// Which DOS kernel we run on, as far as the find-data block is concerned.
//
// MS-DOS, PC-DOS and Windows 9x keep a 1-based drive at 00h (bit 7 for a redirected drive) and,
// at 0Dh, the matched entry's own index. Two kernels differ, and both the same way: a 0-based
// drive and, at 0Dh, the index of the entry after the match.
//   FreeDOS:  AH=30h answers with the OEM number FDh in BH (kernel 2040 reports DOS 7.10).
//   DOSBox:   its built-in DOS reports OEM FFh like MS-DOS. It is told apart by AH=34h (address
//             of the InDOS flag): DOSBox keeps its swappable data area at offset 0 of a segment
//             of its own, so the flag sits at offset 0001h. MS-DOS, PC-DOS and Windows 9x keep
//             that area inside the kernel's data segment behind other tables (the flag at
//             0321h), and so does FreeDOS; no real kernel has it at 0001h.
#include "dos_call.h"

namespace {

bool ZeroBasedAfterMatch = false;

}  // namespace

void DetectKernelFlavour() {
    DosRegisters r{};
    r.ax = 0x3000;
    DosCall21(&r);
    const bool freeDos = (r.bx >> 8) == 0xFD;

    r = DosRegisters{};
    r.ax = 0x3400;
    DosCall21(&r);
    const bool dosBox = r.bx == 0x0001;

    ZeroBasedAfterMatch = freeDos || dosBox;
}

bool KernelFindsZeroBasedAfterMatch() { return ZeroBasedAfterMatch; }
