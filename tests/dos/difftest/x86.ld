/* The PC image, for the runs in Unicorn and as a .COM program in DOSBox-X:
   one 64 KB segment from 100h, code first, the stack at its top. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(difftest_start)
SECTIONS
{
    . = 0x100;
    .text : { KEEP(*(.text.start)) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .bss (NOLOAD) : { __bss_start = .; *(.bss .bss.*) *(COMMON) __bss_end = .; }
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame) }
}
__memory_needed = __bss_end + 0x400;
ASSERT(__bss_end <= 0xF000, "the program leaves no room for its stack in 64 KB")
