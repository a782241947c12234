// The freestanding runtime of KESTRN.EXE: what the compiler and the standard
// headers expect of a C library, and a heap in the data segment. Compiled
// without builtins, so that no loop here becomes a call of itself.
#include <cstddef>
#include <cstdint>
#include <new>

#include "system/byte_copy.h"
#include "system/dos/dos_calls.h"

extern "C" {
extern char __heap_start[];
extern char __heap_end[];
}

namespace kestrion {
namespace {

// The heap: blocks one after another from __heap_start to __heap_end, each
// with its size (header included) and whether it is free. The free blocks are
// also linked in the order they stand, so that a search for room passes over
// no block in use: a run holding hundreds of texts at once would otherwise walk
// past all of them for each new one. First fit, split when the rest is worth a
// block, merged with free neighbours when a block is given back.
struct BlockHeader {
  std::uint32_t size;
  std::uint32_t free;
};
// A free block: its header, then the next free block.
struct FreeBlock {
  BlockHeader header;
  FreeBlock* next;
};
constexpr std::uint32_t kAlignment = 8;
constexpr std::uint32_t kSmallestBlock = sizeof(BlockHeader) + kAlignment;
static_assert(sizeof(FreeBlock) <= kSmallestBlock);

bool heap_ready = false;
std::uint32_t heap_bytes_free = 0;
FreeBlock* first_free = nullptr;

char* End(FreeBlock* block) { return reinterpret_cast<char*>(block) + block->header.size; }

void PrepareHeap() {
  first_free = reinterpret_cast<FreeBlock*>(__heap_start);
  first_free->header.size = static_cast<std::uint32_t>(__heap_end - __heap_start);
  first_free->header.free = 1;
  first_free->next = nullptr;
  heap_bytes_free = first_free->header.size;
  heap_ready = true;
}

void* Allocate(std::size_t bytes) {
  if (!heap_ready) PrepareHeap();
  if (bytes >= 0x10000) return nullptr;
  // Even a block of no bytes holds the link it needs once it is free again.
  std::uint32_t needed =
      (static_cast<std::uint32_t>(bytes) + sizeof(BlockHeader) + kAlignment - 1) & ~(kAlignment - 1);
  if (needed < kSmallestBlock) needed = kSmallestBlock;
  for (FreeBlock** link = &first_free; *link != nullptr; link = &(*link)->next) {
    FreeBlock* block = *link;
    if (block->header.size < needed) continue;
    if (block->header.size - needed >= kSmallestBlock) {
      FreeBlock* rest = reinterpret_cast<FreeBlock*>(reinterpret_cast<char*>(block) + needed);
      rest->header.size = block->header.size - needed;
      rest->header.free = 1;
      rest->next = block->next;
      block->header.size = needed;
      *link = rest;
    } else {
      *link = block->next;
    }
    block->header.free = 0;
    heap_bytes_free -= block->header.size;
    return &block->header + 1;
  }
  return nullptr;
}

void Release(void* pointer) {
  if (pointer == nullptr) return;
  FreeBlock* block = reinterpret_cast<FreeBlock*>(static_cast<BlockHeader*>(pointer) - 1);
  block->header.free = 1;
  heap_bytes_free += block->header.size;
  FreeBlock* before = nullptr;
  FreeBlock* after = first_free;
  while (after != nullptr && after < block) {
    before = after;
    after = after->next;
  }
  block->next = after;
  if (after != nullptr && End(block) == reinterpret_cast<char*>(after)) {
    block->header.size += after->header.size;
    block->next = after->next;
  }
  if (before != nullptr && End(before) == reinterpret_cast<char*>(block)) {
    before->header.size += block->header.size;
    before->next = block->next;
  } else if (before != nullptr) {
    before->next = block;
  } else {
    first_free = block;
  }
}

}  // namespace

std::uint32_t HeapBytesFree() {
  if (!heap_ready) PrepareHeap();
  return heap_bytes_free;
}

void WriteDisplayText(const char* text, std::uint32_t size) {
  DosRegisters cursor;
  cursor.eax = 0x0300;  // where the cursor is, on page 0
  kestrion_int10(&cursor);
  auto teletype = [](char c) {
    DosRegisters r;
    r.eax = 0x0E00u | static_cast<std::uint8_t>(c);
    kestrion_int10(&r);
  };
  if ((cursor.edx & 0xFF) != 0) {
    teletype('\r');
    teletype('\n');
  }
  for (std::uint32_t i = 0; i < size; ++i) {
    char c = text[i];
    if (c != '\r' && c != '\n') {
      // The colour is written first, then the teletype shows the byte over it.
      DosRegisters colour;
      colour.eax = 0x0900u | static_cast<std::uint8_t>(c);
      colour.ebx = 0x0007;
      colour.ecx = 1;
      kestrion_int10(&colour);
    }
    teletype(c);
  }
  teletype('\r');
  teletype('\n');
}

void EndOnRuntimeFailure(std::uint8_t number) {
  // The program's own form of an untrapped error, at a place that is none of its own.
  char text[32];
  std::uint32_t size = 0;
  for (const char* p = "Error "; *p != 0; ++p) text[size++] = *p;
  if (number >= 100) text[size++] = static_cast<char>('0' + number / 100);
  if (number >= 10) text[size++] = static_cast<char>('0' + number / 10 % 10);
  text[size++] = static_cast<char>('0' + number % 10);
  for (const char* p = " at pgm-ctr: 0"; *p != 0; ++p) text[size++] = *p;
  WriteDisplayText(text, size);
  kestrion_exit(0);
}

}  // namespace kestrion

namespace {
constexpr std::uint8_t kOutOfMemory = 7;
constexpr std::uint8_t kTextTooLong = 15;
constexpr std::uint8_t kInternalError = 51;
}  // namespace

void* operator new(std::size_t bytes) {
  void* pointer = kestrion::Allocate(bytes);
  if (pointer == nullptr) kestrion::EndOnRuntimeFailure(kOutOfMemory);
  return pointer;
}
void* operator new[](std::size_t bytes) { return operator new(bytes); }
void operator delete(void* pointer) noexcept { kestrion::Release(pointer); }
void operator delete[](void* pointer) noexcept { kestrion::Release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { kestrion::Release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { kestrion::Release(pointer); }

// What the standard headers raise: on DOS these end the program, since the run
// has no way to report them and none of them is expected.
namespace std {
void __throw_bad_alloc() { kestrion::EndOnRuntimeFailure(kOutOfMemory); }
void __throw_bad_array_new_length() { kestrion::EndOnRuntimeFailure(kOutOfMemory); }
void __throw_length_error(const char*) { kestrion::EndOnRuntimeFailure(kTextTooLong); }
void __throw_logic_error(const char*) { kestrion::EndOnRuntimeFailure(kInternalError); }
void __throw_out_of_range(const char*) { kestrion::EndOnRuntimeFailure(kInternalError); }
void __throw_out_of_range_fmt(const char*, ...) {
  kestrion::EndOnRuntimeFailure(kInternalError);
}
}  // namespace std

extern "C" {

// The string instructions, which take a cycle a byte where a loop takes
// several: the data segment is DS and ES alike, and 16-bit SI, DI and CX
// reach all of it. The direction flag is clear but where memmove sets it.
void* memcpy(void* destination, const void* source, std::size_t size) {
  kestrion::CopyBytes(static_cast<const char*>(source), size, static_cast<char*>(destination));
  return destination;
}

void* memmove(void* destination, const void* source, std::size_t size) {
  if (destination <= source || static_cast<const char*>(source) + size <= destination) {
    return memcpy(destination, source, size);
  }
  void* to = static_cast<char*>(destination) + size - 1;
  const void* from = static_cast<const char*>(source) + size - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(to), "+S"(from), "+c"(size) : : "memory");
  return destination;
}

void* memset(void* destination, int value, std::size_t size) {
  void* to = destination;
  std::uint32_t bytes = static_cast<unsigned char>(value) * 0x01010101u;
  std::size_t count = size;
  asm volatile("shrl $2, %%ecx\n\trep stosl\n\tmovl %%edx, %%ecx\n\tandl $3, %%ecx\n\trep stosb"
               : "+D"(to), "+c"(count)
               : "a"(bytes), "d"(size)
               : "memory");
  return destination;
}

int memcmp(const void* left, const void* right, std::size_t size) {
  if (size == 0) return 0;
  const void* a = left;
  const void* b = right;
  bool equal;
  asm volatile("repe cmpsb" : "+S"(a), "+D"(b), "+c"(size), "=@cce"(equal) : : "memory");
  if (equal) return 0;
  unsigned char x = static_cast<const unsigned char*>(a)[-1];
  unsigned char y = static_cast<const unsigned char*>(b)[-1];
  return x < y ? -1 : 1;
}

void* memchr(const void* memory, int value, std::size_t size) {
  const char* text = static_cast<const char*>(memory);
  std::size_t place = kestrion::PlaceOf(text, size, static_cast<char>(value));
  return place < size ? const_cast<char*>(text + place) : nullptr;
}

// A search for the NUL from the text on: no text is longer than the segment.
std::size_t strlen(const char* text) { return kestrion::PlaceOf(text, 0xFFFF, '\0'); }

// 64-bit division, which the compiler calls as it calls memcpy, with the
// program's own convention (-mregparm=3): one bit at a time, as the numbers the program prints are few and short. The
// halves are shifted by one bit each, since a 64-bit shift would be a call of
// its own at -Oz.
struct Halves {
  std::uint32_t high;
  std::uint32_t low;
};

Halves ShiftedLeft(Halves value, std::uint32_t in) {
  return {(value.high << 1) | (value.low >> 31), (value.low << 1) | in};
}

bool NotBelow(Halves a, Halves b) { return a.high != b.high ? a.high > b.high : a.low >= b.low; }

Halves Minus(Halves a, Halves b) {
  std::uint32_t low = a.low - b.low;
  return {a.high - b.high - (a.low < b.low ? 1u : 0u), low};
}

std::uint64_t __udivmoddi4(std::uint64_t dividend, std::uint64_t divisor,
                                                    std::uint64_t* remainder) {
  Halves number{static_cast<std::uint32_t>(dividend >> 32), static_cast<std::uint32_t>(dividend)};
  Halves by{static_cast<std::uint32_t>(divisor >> 32), static_cast<std::uint32_t>(divisor)};
  Halves quotient{0, 0};
  Halves rest{0, 0};
  for (int bit = 0; bit < 64; ++bit) {
    rest = ShiftedLeft(rest, number.high >> 31);
    number = ShiftedLeft(number, 0);
    bool fits = NotBelow(rest, by);
    if (fits) rest = Minus(rest, by);
    quotient = ShiftedLeft(quotient, fits ? 1 : 0);
  }
  if (remainder != nullptr) *remainder = (std::uint64_t{rest.high} << 32) | rest.low;
  return (std::uint64_t{quotient.high} << 32) | quotient.low;
}

std::uint64_t __udivdi3(std::uint64_t dividend, std::uint64_t divisor) {
  return __udivmoddi4(dividend, divisor, nullptr);
}

std::uint64_t __umoddi3(std::uint64_t dividend, std::uint64_t divisor) {
  std::uint64_t rest = 0;
  __udivmoddi4(dividend, divisor, &rest);
  return rest;
}

}  // extern "C"
