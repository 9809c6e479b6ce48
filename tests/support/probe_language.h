// The probes' one command language: the DOS services driven one by one from a command tail, with
// what they return printed as text lines. DOSPROBE.COM (tests/dos) runs it on the DOS backend,
// kronset_host_probe (tests/host) on the Linux one, so one list of commands and one reading of
// their lines check both. Written against platform/dos_services.h alone.
//
// Commands (numbers in decimal), worked from left to right:
//   f PATTERN      every match of PATTERN (attribute 3Fh): "D=drive I=index C=cluster A=attr
//                  S=size T=stamp N=name", then "E=" and the code that ended the search
//   p DRIVE        DosGetDpb (0 = current, 1 = A): "P=status drive= bps= shift= data= root="
//   x DRIVE        DosGetExtDpb: "X=ok drive= bps= shift= data= root="
//   r D S / q D S  INT 25h classic / packet form, drive D (0 = A), sector S: "R=ok ax= sum="
//   e D S          AX=7305h read, drive D (1 = A)
//   c D S T        copies sector S to sector T with INT 25h/26h classic form: "R=ok ax= W=ok ax="
//   C D S T        the same with the packet form        E D S T  the same with AX=7305h
//   l D / u D      lock / unlock the volume (1 = A)
//   F D            DosFlushDrive (1 = A)
//   T              the clock: "T=" hundredths of a second since midnight
//   t PATH T D     open, set time word T and date word D, close: "O=ok S=ok E=error C=ok"
// A backend's probe may add commands of its own; an unknown one prints "?".
#pragma once
#include <stdint.h>

#include "cli/command_tail.h"

// The command tail being worked through, and the number of its last argument taken.
struct ProbeInput {
    CommandTail tail;
    uint16_t index;
    uint16_t count;
};

// The next argument, NUL-terminated (valid until the next call), and as a decimal number.
const char* NextProbeWord(ProbeInput& input);
uint32_t NextProbeNumber(ProbeInput& input);
void PutProbeNumber(const char* label, uint32_t value);

// Works command `command` of the language; false when it is none of them.
bool RunProbeCommand(char command, ProbeInput& input);
