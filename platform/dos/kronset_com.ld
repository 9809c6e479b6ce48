/* KRONSET.COM: code, data, .bss and the 16 KB stack share one 64 KB segment. DOS loads the image
   at offset 100h, behind the program segment prefix. The link fails when it does not fit. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

DosStackSize = 16K;
/* The command tail in the PSP: length byte at 80h, text from 81h. */
DosPspCommandTail = 0x80;
/* The segment of our environment: its strings, then (DOS 3+) the program's path. */
DosPspEnvironment = 0x2C;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.dos_entry))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : {
        *(.data .data.*)
        /* Nothing runs static constructors: there must be none. */
        DosConstructorsStart = .;
        KEEP(*(.init_array .init_array.* .ctors .ctors.*))
        DosConstructorsEnd = .;
    }
    DosImageEnd = .;
    .bss (NOLOAD) : {
        DosBssStart = .;
        *(.bss .bss.*)
        *(COMMON)
        DosBssEnd = .;
    }
    . = ALIGN(16);
    DosStackBottom = .;
    . += DosStackSize;
    DosStackTop = .;
    DosParagraphs = DosStackTop >> 4;
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array*) *(.dtors*) }
}

ASSERT(DosConstructorsEnd == DosConstructorsStart, "KRONSET.COM: static constructors are not supported")
/* The stack pointer must stay below 10000h: the compiled code addresses through all of ESP. */
ASSERT(DosStackTop <= 0xFFF0, "KRONSET.COM: code, data, .bss and the 16 KB stack do not fit the 64 KB segment")
