// DOSPROBE.COM: drives the DOS backend's services one by one from its command tail and prints
// what they return, so that tests can compare it with what an image holds. Built on the same
// startup and services as KRONSET.COM, with this file in place of the program.
//
// Commands (numbers in decimal), worked from left to right:
//   k              kernel flavour: "K=1" when the find-data block needs the fix-ups
//   f PATTERN      every match of PATTERN (attribute 3Fh) with drive, index, cluster, attribute
//                  and counted name; then "E=" and the code that ended the search
//   g PATTERN      the kernel's own drive and index of the first match, without the fix-ups
//   p DRIVE        DosGetDpb (0 = current, 1 = A)        x DRIVE   DosGetExtDpb
//   r D S / q D S  INT 25h classic / packet form, drive D (0 = A), sector S: a checksum
//   e D S          AX=7305h read, drive D (1 = A)
//   c D S T        copies sector S to sector T with INT 25h/26h classic form
//   C D S T        the same with the packet form        E D S T  the same with AX=7305h
//   l D / u D      lock / unlock the volume (1 = A)
//   F D            DosFlushDrive (1 = A)
//   T              the clock: "T=" hundredths of a second since midnight
//   m D / M D      INT 21h AX=440Eh / 440Fh (get / set the logical drive map) for drive D (1 = A):
//                  "CF= AL="
//   y D CX         INT 21h AX=710Dh (reset drive) with CX, DX = D: "CF= AX="; Y: AH=0Dh
//   t PATH T D     open, set time word T and date word D, close
//   v              the INT 23h and 24h vectors saved in our PSP at load (the ones in force when we
//                  started), as segment:offset numbers, and our PSP segment
//   w S / W S      BREAK ON, then ask for the time for S seconds, printing "done" (W: all of it
//                  between DosLockVolume and DosUnlockVolume of drive C:, so a break must wait
//                  for the unlock)
#include "cli/command_tail.h"
#include "output/text_output.h"
#include "kronset.h"
#include "platform/dos/dos_call.h"
#include "platform/dos_services.h"

namespace {

CommandTail Tail;
uint16_t ArgIndex;
char Word[128];
FindRecord Record;
uint8_t Buffer[512];
uint8_t Packet[10];

const char* NextWord() {
    const char* start;
    uint16_t length;
    FindArgument(Tail, ++ArgIndex, start, length);
    for (uint16_t i = 0; i < length; ++i) Word[i] = start[i];
    Word[length] = 0;
    return Word;
}

uint32_t NextNumber() {
    const char* text = NextWord();
    uint32_t value = 0;
    while (*text >= '0' && *text <= '9') value = value * 10 + static_cast<uint32_t>(*text++ - '0');
    return value;
}

void PutNumber(const char* label, uint32_t value) {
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

void RawFindFirst() {
    const char* pattern = NextWord();
    DosRegisters r{};
    r.ax = 0x1A00;
    r.dx = Offset(Record.bytes);
    DosCall21(&r);
    r = DosRegisters{};
    r.ax = 0x4E00;
    r.cx = AttrAllEntries;
    r.dx = Offset(pattern);
    DosCall21(&r);
    PutNumber("RAW CF=", r.flags & CarryFlag);
    PutNumber(" D=", Record.bytes[0]);
    PutNumber(" I=", LoadWord(Record.bytes + 0x0D));
    EndLine();
}

void GetDpb() {
    uint8_t block[DpbSize];
    const uint8_t status = DosGetDpb(static_cast<uint8_t>(NextNumber()), block);
    PutNumber("P=", status);
    if (status == 0) {
        PutNumber(" drive=", block[0]);
        PutNumber(" bps=", LoadWord(block + 2));
        PutNumber(" shift=", block[5]);
        PutNumber(" data=", LoadWord(block + 0x0B));
        PutNumber(" root=", LoadWord(block + 0x11));
    }
    EndLine();
}

void GetExtDpb() {
    uint8_t buffer[ExtDpbBufferSize];
    StoreWord(buffer, 61);
    const bool ok = DosGetExtDpb(static_cast<uint8_t>(NextNumber()), buffer, ExtDpbBufferSize);
    PutNumber("X=", ok);
    if (ok) {
        PutNumber(" drive=", buffer[2]);
        PutNumber(" bps=", LoadWord(buffer + 4));
        PutNumber(" shift=", buffer[7]);
        PutNumber(" data=", LoadDword(buffer + 0x2B));
        PutNumber(" root=", LoadWord(buffer + 0x13));
    }
    EndLine();
}

void SetPacket(uint32_t sector) {
    StoreDword(Packet, sector);
    StoreWord(Packet + 4, 1);
    StoreDword(Packet + 6, DosFarAddress(Buffer));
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

void ResetDrive() {
    DosRegisters r{};
    r.ax = 0x710D;
    r.dx = static_cast<uint16_t>(NextNumber());
    r.cx = static_cast<uint16_t>(NextNumber());
    DosCall21(&r);
    PutNumber("CF=", r.flags & CarryFlag);
    PutNumber(" AX=", r.ax);
    EndLine();
}

void DriveMap(uint16_t ax) {
    DosRegisters r{};
    r.ax = ax;
    r.bx = static_cast<uint16_t>(NextNumber());
    DosCall21(&r);
    PutNumber("CF=", r.flags & CarryFlag);
    PutNumber(" AL=", r.ax & 0xFF);
    EndLine();
}

void SavedVectors() {
    uint8_t saved[8];
    CopyFromFar(DataSegment(), 0x0E, saved, sizeof saved);
    PutNumber("V23=", LoadWord(saved + 2));
    PutNumber(":", LoadWord(saved));
    PutNumber(" V24=", LoadWord(saved + 6));
    PutNumber(":", LoadWord(saved + 4));
    PutNumber(" PSP=", DataSegment());
    EndLine();
}

uint16_t Seconds() {
    uint8_t hour, minute, second, hundredths;
    DosGetTime(hour, minute, second, hundredths);
    return static_cast<uint16_t>((hour * 60 + minute) * 60 + second);
}

void Wait(bool locked) {
    const uint16_t seconds = static_cast<uint16_t>(NextNumber());
    DosRegisters r{};
    r.ax = 0x3301;  // BREAK ON: DOS looks for Ctrl-C at every request
    r.dx = 1;
    DosCall21(&r);
    if (locked) DosLockVolume(3, 1, 1);
    const uint16_t start = Seconds();
    while (static_cast<uint16_t>(Seconds() - start) < seconds) {
    }
    PutText("done");
    EndLine();
    if (locked) DosUnlockVolume(3);
}

}  // namespace

void KronsetMain() {
    Tail.text = DosCommandTail(Tail.length);
    const uint16_t count = CountArguments(Tail);
    ArgIndex = 0;
    while (ArgIndex < count) {
        const char command = NextWord()[0];
        switch (command) {
            case 'k': PutNumber("K=", KernelFindsZeroBasedAfterMatch()); EndLine(); break;
            case 'f': FindAll(); break;
            case 'g': RawFindFirst(); break;
            case 'p': GetDpb(); break;
            case 'x': GetExtDpb(); break;
            case 'r': ReadSector('r'); break;
            case 'q': ReadSector('q'); break;
            case 'e': ReadSector('e'); break;
            case 'c': CopySector('r'); break;
            case 'C': CopySector('q'); break;
            case 'E': CopySector('e'); break;
            case 'l': DosLockVolume(static_cast<uint8_t>(NextNumber()), 1, 1); break;
            case 'u': DosUnlockVolume(static_cast<uint8_t>(NextNumber())); break;
            case 'T': {
                uint8_t hour, minute, second, hundredths;
                DosGetTime(hour, minute, second, hundredths);
                PutNumber("T=", ((hour * 60UL + minute) * 60 + second) * 100 + hundredths);
                EndLine();
                break;
            }
            case 'F': DosFlushDrive(static_cast<uint8_t>(NextNumber())); break;
            case 'y': ResetDrive(); break;
            case 'm': DriveMap(0x440E); break;
            case 'M': DriveMap(0x440F); break;
            case 'Y': {
                DosRegisters r{};
                r.ax = 0x0D00;
                DosCall21(&r);
                break;
            }
            case 't': SetTime(); break;
            case 'v': SavedVectors(); break;
            case 'w': Wait(false); break;
            case 'W': Wait(true); break;
            default: PutText("?"); EndLine(); break;
        }
    }
    DosExit(0);
}
