// The program's own way into DOS and the BIOS: a register image handed to a
// software interrupt, and the few services that need the assembly of start.S.
#pragma once

#include <cstdint>

#define KESTRION_STACK_ARGUMENTS __attribute__((regparm(0)))

namespace kestrion {

// Laid out as start.S reads and writes it.
struct DosRegisters {
  std::uint32_t eax = 0;
  std::uint32_t ebx = 0;
  std::uint32_t ecx = 0;
  std::uint32_t edx = 0;
  std::uint32_t esi = 0;
  std::uint32_t edi = 0;
  std::uint16_t es = 0;  // 0: the data segment
  std::uint16_t ds = 0;  // 0: the data segment
  std::uint16_t flags = 0;

  bool carry() const { return (flags & 1) != 0; }
  std::uint16_t ax() const { return static_cast<std::uint16_t>(eax); }
};

}  // namespace kestrion

extern "C" {
KESTRION_STACK_ARGUMENTS void kestrion_int21(kestrion::DosRegisters* registers);
KESTRION_STACK_ARGUMENTS void kestrion_int10(kestrion::DosRegisters* registers);
// 0, or 10000h plus the DOS code of a failed EXEC.
KESTRION_STACK_ARGUMENTS std::uint32_t kestrion_exec(const char* program, void* parameter_block);
KESTRION_STACK_ARGUMENTS std::uint8_t kestrion_peek(std::uint32_t segment, std::uint32_t offset);
[[noreturn]] KESTRION_STACK_ARGUMENTS void kestrion_exit(std::uint32_t code);

// Set by start.S and its critical-error handler.
extern std::uint16_t kestrion_psp_segment;
extern volatile std::uint8_t kestrion_critical_ran;
extern volatile std::uint8_t kestrion_critical_code;
// Whether the handler may answer "fail" (DOS 3.1 and later).
extern std::uint8_t kestrion_fail_allowed;
}

namespace kestrion {

// The data segment's own paragraph, for far pointers into it. Built for the
// host against a fake int 21h (KESTRION_INT21_SEAM), the fake names it.
#ifdef KESTRION_INT21_SEAM
std::uint16_t DataSegment();
#else
inline std::uint16_t DataSegment() {
  std::uint16_t segment;
  asm("movw %%ds, %0" : "=r"(segment));
  return segment;
}
#endif

// int 21h for a register image that names no segment (ES and DS are the data
// segment, and the service changes neither), made in place: the services call
// it for every file, and kestrion_int21 moves the whole image through its own
// frame. Only EAX, ECX and EDX come back into the image (what every service so
// called answers in); gives the carry flag, which the image is not given.
#ifdef KESTRION_INT21_SEAM
inline bool Int21InPlace(DosRegisters& registers) {
  kestrion_int21(&registers);
  return registers.carry();
}
#else
inline bool Int21InPlace(DosRegisters& registers) {
  std::uint32_t ebx = registers.ebx;
  std::uint32_t esi = registers.esi;
  std::uint32_t edi = registers.edi;
  // Set in memory: with every other register in use there is none for it.
  std::uint8_t carry;
  asm volatile("pushl %%ebp\n\tint $0x21\n\tpopl %%ebp\n\tsetc %6"
               : "+a"(registers.eax), "+b"(ebx), "+c"(registers.ecx), "+d"(registers.edx),
                 "+S"(esi), "+D"(edi), "=m"(carry)
               :
               : "memory", "cc");
  return carry != 0;
}
#endif

// The free bytes of the heap, and the end of the program on a failure that
// the run cannot report (no memory for a text the standard library grows, an
// exception nobody catches): reported as an untrapped error is, "Error N at
// pgm-ctr: 0" on the display, at no place of the program's own, exit code 0.
std::uint32_t HeapBytesFree();
[[noreturn]] void EndOnRuntimeFailure(std::uint8_t number);
// The display: BIOS teletype output in light grey on black, on a line of its own.
void WriteDisplayText(const char* text, std::uint32_t size);

}  // namespace kestrion
