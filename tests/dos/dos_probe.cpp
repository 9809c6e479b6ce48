// DOSPROBE.COM: drives the DOS backend's services one by one from its command tail and prints
// what they return, so that tests can compare it with what an image holds. Built on the same
// startup and services as KRONSET.COM, with this file in place of the program.
//
// It speaks the probes' command language (tests/support/probe_language.h), which the Linux
// backend's probe speaks too, and these commands of the DOS backend's own:
//   k              kernel flavour: "K=1" when the find-data block needs the fix-ups
//   g PATTERN      the kernel's own drive and index of the first match, without the fix-ups
//   v              the INT 23h and 24h vectors saved in our PSP at load (the ones in force when we
//                  started), as segment:offset numbers, and our PSP segment
//   m D / M D      INT 21h AX=440Eh / 440Fh (get / set the logical drive map) for drive D (1 = A):
//                  "CF= AL="
//   y D CX         INT 21h AX=710Dh (reset drive) with CX, DX = D: "CF= AX="; Y: AH=0Dh
//   w S / W S      BREAK ON, then ask for the time for S seconds, printing "done" (W: all of it
//                  between DosLockVolume and DosUnlockVolume of drive C:, so a break must wait
//                  for the unlock)
#include "cli/command_tail.h"
#include "output/text_output.h"
#include "kronset.h"
#include "platform/dos/dos_call.h"
#include "platform/dos_services.h"
#include "tests/support/probe_language.h"

namespace {

ProbeInput Input;
FindRecord Record;

const char* NextWord() { return NextProbeWord(Input); }
uint32_t NextNumber() { return NextProbeNumber(Input); }
void PutNumber(const char* label, uint32_t value) { PutProbeNumber(label, value); }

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
    PutNumber(" D=", Record.bytes[FindRecord::SearchDriveOffset]);
    PutNumber(" I=", LoadWord(Record.bytes + FindRecord::EntryIndexOffset));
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
    while (static_cast<uint16_t>(Seconds() - start) < seconds) {}
    PutText("done");
    EndLine();
    if (locked) DosUnlockVolume(3);
}

}  // namespace

void KronsetMain() {
    Input.tail.text = DosCommandTail(Input.tail.length);
    Input.count = CountArguments(Input.tail);
    Input.index = 0;
    while (Input.index < Input.count) {
        const char command = NextWord()[0];
        switch (command) {
            case 'k':
                PutNumber("K=", KernelFindsZeroBasedAfterMatch());
                EndLine();
                break;
            case 'g': RawFindFirst(); break;
            case 'y': ResetDrive(); break;
            case 'm': DriveMap(0x440E); break;
            case 'M': DriveMap(0x440F); break;
            case 'Y': {
                DosRegisters r{};
                r.ax = 0x0D00;
                DosCall21(&r);
                break;
            }
            case 'v': SavedVectors(); break;
            case 'w': Wait(false); break;
            case 'W': Wait(true); break;
            default:
                if (!RunProbeCommand(command, Input)) {
                    PutText("?");
                    EndLine();
                }
                break;
        }
    }
    DosExit(0);
}
