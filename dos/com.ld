/* A DOS .COM image: one segment, loaded at offset 100h behind the program
   segment prefix, code first. Linked as ELF so that the code can be
   checked for instructions the 8086 lacks, then copied out flat. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The stack sits at the top of the memory DOS gives the program, at most
   64 KB; BIOS and DOS calls run on it too. The entry code refuses to run
   in less than __memory_needed bytes from the start of the segment. */
STACK_BYTES = 0x1000;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.start))
        *(.text .text.*)
    }
    .rodata : {
        *(.rodata .rodata.*)
    }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    }
    .data : {
        *(.data .data.*)
    }
    /* The cell model (console/screen.cpp), which the console writes whole,
       every field, before anything reads it: not cleared at the start
       with the rest, which on an 8088 takes some 8 ms. */
    .noinit (NOLOAD) : {
        __image_end = .;
        *(.bss.screen)
    }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        __bss_end = .;
    }
    /* Sections the linker makes for ELF programs; nothing here uses them. */
    .got : { *(.got) *(.got.plt) *(.igot.plt) *(.iplt) }
    .rel.dyn : { *(.rel.*) }
    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame) *(.eh_frame_hdr)
    }
}

__memory_needed = __bss_end + STACK_BYTES;
/* The program segment prefix, at the start of the segment. */
programSegmentPrefix = 0;

ASSERT(SIZEOF(.got) == 0 && SIZEOF(.rel.dyn) == 0, "the program needs dynamic linking")
ASSERT(__memory_needed <= 0xFFFE, "program and data leave too little room for the stack")
/* A DOS program of the first PCs' days: the image, code and data, in 24 KB. */
ASSERT(__image_end - 0x100 <= 24 * 1024, "the .COM image is larger than 24 KB")
