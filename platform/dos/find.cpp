// DosFindFirst and DosFindNext. Outside the kernel the record always holds the program's
// meanings (1-based drive, the matched entry's own index); while DOS works on it, the kernel's
// own, so that find-next continues exactly where the kernel left off.
#include "dos_call.h"
#include "platform/dos_errors.h"
#include "platform/dos_services.h"

namespace {

// A redirected drive (bit 7) belongs to its redirector, whose numbering we leave alone.
bool NeedsFixUp(const FindRecord& record) {
    return KernelFindsZeroBasedAfterMatch() && (record.bytes[FindRecord::SearchDriveOffset] & 0x80) == 0;
}

void ToProgramMeanings(FindRecord& record) {
    if (!NeedsFixUp(record)) return;
    record.bytes[FindRecord::SearchDriveOffset] += 1;
    uint8_t* index = record.bytes + FindRecord::EntryIndexOffset;
    StoreWord(index, static_cast<uint16_t>(LoadWord(index) - 1));
}

void ToKernelMeanings(FindRecord& record) {
    if (!KernelFindsZeroBasedAfterMatch()) return;
    uint8_t& drive = record.bytes[FindRecord::SearchDriveOffset];
    if ((drive & 0x80) != 0) return;
    drive -= 1;
    uint8_t* index = record.bytes + FindRecord::EntryIndexOffset;
    StoreWord(index, static_cast<uint16_t>(LoadWord(index) + 1));
}

bool SetTransferArea(FindRecord& record) {
    DosRegisters r{};
    r.ax = 0x1A00;
    r.dx = Offset(record.bytes);
    return !RequestFails(r);
}

void Search(DosRegisters& r, FindRecord& record) {
    SetTransferArea(record);
    if (RequestFails(r)) {
        LastError = RequestError(r);
    } else {
        LastError = 0;
        MakeCountedName(record);
    }
    ToProgramMeanings(record);
}

}  // namespace

void DosFindFirst(const char* pattern, uint8_t attributes, FindRecord& record) {
    for (size_t n = 0; pattern[n] != 0; ++n) {
        if (n == SearchPatternMax) {
            LastError = PathNotFound;
            return;
        }
    }
    ClaimLogicalDrive(pattern);
    DosRegisters r{};
    r.ax = 0x4E00;
    r.cx = attributes;
    r.dx = Offset(pattern);
    Search(r, record);
}

void DosFindNext(FindRecord& record) {
    ToKernelMeanings(record);
    DosRegisters r{};
    r.ax = 0x4F00;
    Search(r, record);
}

void DosWriteFoundName(const FindRecord& record) { DosWriteOutput(record.nameChars(), record.nameLength()); }
