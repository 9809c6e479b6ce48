// The three routines that hand a DosRegisters block to DOS. Written as 16-bit code of their own:
// the compiler's calls push a 32-bit return address, so they end with retl.
#include "dos_call.h"

asm(R"(
        .text
        .code16
        .globl  DosCall21, DosCall25, DosCall26

# In: EAX = the register block (regparm). BP points at it while DOS works.
DosCall21:
        pushal
        pushw   %ds
        pushw   %es
        movw    %ax, %bp
        call    DosLoadRegisters
        pushw   %bp
        stc
        int     $0x21
        jmp     DosStoreRegisters

DosCall25:
        pushal
        pushw   %ds
        pushw   %es
        movw    %ax, %bp
        call    DosLoadRegisters
        pushw   %bp
        int     $0x25
        incw    %sp                     # drop the flags word INT 25h leaves (INC keeps the carry)
        incw    %sp
        jmp     DosStoreRegisters

DosCall26:
        pushal
        pushw   %ds
        pushw   %es
        movw    %ax, %bp
        call    DosLoadRegisters
        pushw   %bp
        int     $0x26
        incw    %sp
        incw    %sp
        jmp     DosStoreRegisters

DosLoadRegisters:
        movw    2(%bp), %bx
        movw    4(%bp), %cx
        movw    6(%bp), %dx
        movw    8(%bp), %si
        movw    10(%bp), %di
        movw    0(%bp), %ax
        ret

# BP-relative stores go through SS, which is still ours whatever DOS left in DS and ES.
DosStoreRegisters:
        popw    %bp
        pushfw
        movw    %ax, 0(%bp)
        movw    %bx, 2(%bp)
        movw    %cx, 4(%bp)
        movw    %dx, 6(%bp)
        movw    %si, 8(%bp)
        movw    %di, 10(%bp)
        movw    %ds, 12(%bp)
        movw    %es, 14(%bp)
        popw    16(%bp)
        popw    %es
        popw    %ds
        popal
        retl
        .code16gcc
)");

void CopyFromFar(uint16_t segment, uint16_t offset, void* to, uint16_t count) {
    uint16_t destination = Offset(to);
    asm volatile("pushw %%ds\n\tmovw %w3, %%ds\n\trep movsb\n\tpopw %%ds"
                 : "+S"(offset), "+D"(destination), "+c"(count)
                 : "r"(segment)
                 : "memory");
}

uint16_t DataSegment() {
    uint16_t segment;
    asm("movw %%ds, %0" : "=r"(segment));
    return segment;
}
