/* The msp430 reference image: code and data from 1000h in the simulator's
   64 KB, the stack from FF00h down. */
ENTRY(difftest_start)
SECTIONS
{
    . = 0x1000;
    .text : { KEEP(*(.text.start)) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .bss : { __bss_start = .; *(.bss .bss.* COMMON) }
    /DISCARD/ : { *(.comment) *(.note .note.*) }
}
