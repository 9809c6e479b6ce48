#include "probe_language.h"

#include "output/text_output.h"
#include "platform/dos_services.h"

namespace {

char Word[128];
FindRecord Record;
uint8_t Buffer[512];
uint8_t Packet[Dap::Size];
ProbeInput* Input;

const char* NextWord() { return NextProbeWord(*Input); }
uint32_t NextNumber() { return NextProbeNumber(*Input); }
void PutNumber(const char* label, uint32_t value) { PutProbeNumber(label, value); }

void PutMatch() {
    PutNumber("D=", Record.searchDrive());
    PutNumber(" I=", Record.entryIndex());
    PutNumber(" C=", Record.dirCluster32());
    PutNumber(" A=", Record.attr());
    PutNumber(" S=", Record.size());
    PutNumber(" T=", Record.stamp());
    PutText(" N=");
    PutChars(Record.nameChars(), Record.nameLength());
    EndLine();
}

void FindAll() {
    DosFindFirst(NextWord(), AttrAllEntries, Record);
    while (LastError == 0) {
        PutMatch();
        DosFindNext(Record);
    }
    PutNumber("E=", LastError);
    EndLine();
}

void GetDpb() {
    uint8_t block[DpbSize];
    const uint8_t status = DosGetDpb(static_cast<uint8_t>(NextNumber()), block);
    PutNumber("P=", status);
    if (status == 0) {
        PutNumber(" drive=", block[Dpb::DriveOffset]);
        PutNumber(" bps=", LoadWord(block + Dpb::SectorSizeOffset));
        PutNumber(" shift=", block[Dpb::ClusterShiftOffset]);
        PutNumber(" data=", LoadWord(block + Dpb::DataStartOffset));
        PutNumber(" root=", LoadWord(block + Dpb::RootStartOffset));
    }
    EndLine();
}

void GetExtDpb() {
    uint8_t buffer[ExtDpbBufferSize];
    StoreWord(buffer, ExtDpb::DataLength);
    const bool ok = DosGetExtDpb(static_cast<uint8_t>(NextNumber()), buffer, ExtDpbBufferSize);
    PutNumber("X=", ok);
    if (ok) {
        PutNumber(" drive=", buffer[ExtDpb::BlockOffset + Dpb::DriveOffset]);
        PutNumber(" bps=", LoadWord(buffer + ExtDpb::BlockOffset + Dpb::SectorSizeOffset));
        PutNumber(" shift=", buffer[ExtDpb::BlockOffset + Dpb::ClusterShiftOffset]);
        PutNumber(" data=", LoadDword(buffer + ExtDpb::BlockOffset + ExtDpb::DataStartOffset));
        PutNumber(" root=", LoadWord(buffer + ExtDpb::BlockOffset + Dpb::RootStartOffset));
    }
    EndLine();
}

void SetPacket(uint32_t sector) {
    StoreDword(Packet + Dap::StartSectorOffset, sector);
    StoreWord(Packet + Dap::SectorCountOffset, 1);
    StoreDword(Packet + Dap::BufferAddressOffset, DosFarAddress(Buffer));
}

// Form: 'r' classic, 'q' packet, 'e' AX=7305h.
bool Transfer(char form, bool write, uint8_t drive, uint32_t sector, uint16_t& ax) {
    SetPacket(sector);
    if (form == 'e') return DosExtAbsReadWrite(drive, write ? 0x4001 : 0x0000, Packet, ax);
    const uint16_t count = form == 'q' ? AbsPacketForm : 1;
    void* where = form == 'q' ? static_cast<void*>(Packet) : static_cast<void*>(Buffer);
    const uint16_t low = static_cast<uint16_t>(sector);
    return write ? DosAbsWrite(drive, count, low, where, ax) : DosAbsRead(drive, count, low, where, ax);
}

void PutResult(const char* label, bool ok, uint16_t ax) {
    PutNumber(label, ok);
    PutNumber(" ax=", ax);
}

void ReadSector(char form) {
    const uint8_t drive = static_cast<uint8_t>(NextNumber());
    const uint32_t sector = NextNumber();
    for (uint16_t i = 0; i < 512; ++i) Buffer[i] = 0;
    uint16_t ax = 0;
    const bool ok = Transfer(form, false, drive, sector, ax);
    uint32_t sum = 0;
    for (uint16_t i = 0; i < 512; ++i) sum = sum * 31 + Buffer[i];
    PutResult("R=", ok, ax);
    PutNumber(" sum=", sum);
    EndLine();
}

void CopySector(char form) {
    const uint8_t drive = static_cast<uint8_t>(NextNumber());
    const uint32_t from = NextNumber();
    const uint32_t to = NextNumber();
    uint16_t ax = 0;
    const bool read = Transfer(form, false, drive, from, ax);
    PutResult("R=", read, ax);
    const bool written = read && Transfer(form, true, drive, to, ax);
    PutResult(" W=", written, ax);
    EndLine();
}

void SetTime() {
    NextWord();
    char path[128];
    for (uint16_t i = 0; i < 128; ++i) path[i] = Word[i];
    const uint16_t time = static_cast<uint16_t>(NextNumber());
    const uint16_t date = static_cast<uint16_t>(NextNumber());
    uint16_t handle = 0;
    const bool opened = DosOpenFile(path, OpenReadCompatible, handle);
    PutNumber("O=", opened);
    if (opened) {
        const bool set = DosSetFileTime(handle, time, date);
        PutNumber(" S=", set);
        PutNumber(" E=", LastError);
        PutNumber(" C=", DosCloseFile(handle));
    }
    EndLine();
}

}  // namespace

const char* NextProbeWord(ProbeInput& input) {
    const char* start;
    uint16_t length;
    FindArgument(input.tail, ++input.index, start, length);
    for (uint16_t i = 0; i < length; ++i) Word[i] = start[i];
    Word[length] = 0;
    return Word;
}

uint32_t NextProbeNumber(ProbeInput& input) {
    const char* text = NextProbeWord(input);
    uint32_t value = 0;
    while (*text >= '0' && *text <= '9') value = value * 10 + static_cast<uint32_t>(*text++ - '0');
    return value;
}

void PutProbeNumber(const char* label, uint32_t value) {
    PutText(label);
    char digits[10];
    uint16_t n = 0;
    do {
        digits[9 - n] = static_cast<char>('0' + value % 10);
        value /= 10;
        ++n;
    } while (value != 0);
    PutChars(digits + 10 - n, n);
}

bool RunProbeCommand(char command, ProbeInput& input) {
    Input = &input;
    switch (command) {
        case 'f': FindAll(); return true;
        case 'p': GetDpb(); return true;
        case 'x': GetExtDpb(); return true;
        case 'r': ReadSector('r'); return true;
        case 'q': ReadSector('q'); return true;
        case 'e': ReadSector('e'); return true;
        case 'c': CopySector('r'); return true;
        case 'C': CopySector('q'); return true;
        case 'E': CopySector('e'); return true;
        case 'l': DosLockVolume(static_cast<uint8_t>(NextNumber()), 1, 1); return true;
        case 'u': DosUnlockVolume(static_cast<uint8_t>(NextNumber())); return true;
        case 'F': DosFlushDrive(static_cast<uint8_t>(NextNumber())); return true;
        case 'T': {
            uint8_t hour, minute, second, hundredths;
            DosGetTime(hour, minute, second, hundredths);
            PutNumber("T=", ((hour * 60UL + minute) * 60 + second) * 100 + hundredths);
            EndLine();
            return true;
        }
        case 't': SetTime(); return true;
        default: return false;
    }
}
