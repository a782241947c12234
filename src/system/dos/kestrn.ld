/* KESTRN.EXE: a small-model MZ executable without relocations. The header
   comes first in the file; the code follows at offset 0 of its own segment;
   the data segment begins at the next paragraph and holds constants, data,
   zeroed data, the heap and the stack, 64 KB in all. Offset 0 of each segment
   holds no object, so that no pointer to one is null. */
ENTRY(_start)

/* The deepest run measured takes under 2 KB of stack. */
STACK_SIZE = 0x2000;
HEADER_SIZE = 0x20;

SECTIONS
{
  .header 0 : AT(0)
  {
    SHORT(0x5A4D)                                  /* "MZ" */
    SHORT(__file_size % 512)                       /* bytes in the last page */
    SHORT((__file_size + 511) / 512)               /* pages of 512 bytes */
    SHORT(0)                                       /* no relocations */
    SHORT(HEADER_SIZE / 16)                        /* header paragraphs */
    SHORT(__extra_paragraphs)                      /* least memory past the image */
    SHORT(__extra_paragraphs)                      /* and the most */
    SHORT(__data_paragraph)                        /* SS, from the load segment */
    SHORT(0xFFFC)                                  /* SP */
    SHORT(0)                                       /* no checksum */
    SHORT(_start)                                  /* IP */
    SHORT(0)                                       /* CS, from the load segment */
    SHORT(0x1C)                                    /* relocation table */
    SHORT(0)                                       /* no overlay */
    LONG(0)
  }

  .text 0 : AT(HEADER_SIZE)
  {
    *(.text.start)
    *(.text .text.*)
    . = ALIGN(16);
  }
  __data_paragraph = SIZEOF(.text) / 16;

  .rodata 0x10 : AT(HEADER_SIZE + SIZEOF(.text) + 0x10)
  {
    *(.rodata .rodata.*)
    *(.gcc_except_table .gcc_except_table.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  }
  .data : AT(HEADER_SIZE + SIZEOF(.text) + ADDR(.data))
  {
    *(.data .data.*)
    . = ALIGN(16);
  }
  __data_file_end = .;
  .bss (NOLOAD) :
  {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    __bss_end = .;
  }
  __heap_start = .;
  __heap_end = 0x10000 - STACK_SIZE;
  ASSERT(__heap_start + 0x2000 <= __heap_end, "no room for a heap in the data segment")
  ASSERT(SIZEOF(.text) <= 0x10000, "the code does not fit its 64 KB segment")

  __file_size = HEADER_SIZE + SIZEOF(.text) + __data_file_end;
  __extra_paragraphs = 0x1000 - __data_file_end / 16;

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) }
}
