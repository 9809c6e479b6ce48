// Process start of KRONSET.COM. DOS enters at 100h with CS = DS = ES = SS = our PSP segment.
// _start checks that DOS gave us room for the image, .bss and the 16 KB stack (all in the one
// 64 KB segment, laid out by kronset_com.ld), zeroes .bss, moves the stack behind it, hands the
// memory above back to DOS and calls DosStart. Without room it ends at once with exit code 255.
#include "dos_call.h"
#include "kronset.h"

asm(R"(
        .section .text.dos_entry,"ax",@progbits
        .code16
        .globl  _start
_start:
        cld
        movw    2, %ax                  # PSP:02h, the first segment past our memory block
        movw    %cs, %bx
        subw    %bx, %ax
        cmpw    $DosParagraphs, %ax
        jb      1f
        movw    $DosBssStart, %di
        movw    $DosBssEnd, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movl    $DosStackTop, %esp      # upper half zero: the compiled code addresses through ESP
        movw    $DosParagraphs, %bx     # ES = PSP: shrink our block to what we use
        movb    $0x4A, %ah
        int     $0x21
        calll   DosStart
1:      movw    $0x4CFF, %ax
        int     $0x21
        .code16gcc
        .text
)");

extern "C" [[noreturn]] void DosStart() {
    InstallBreakAndErrorHandlers();
    InitConsole();
    DetectKernelFlavour();
    KronsetMain();
}
