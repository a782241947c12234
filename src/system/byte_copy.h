// Bytes copied where the run copies names and paths at every file.
#pragma once

#include <algorithm>
#include <cstddef>

namespace kestrion {

// The size bytes at from put at to; gives the end at to. On DOS itself by
// string moves in place, four bytes at a time where they can: each of these
// copies is shorter than what a call of the runtime's memcpy costs around it.
[[gnu::always_inline]] inline char* CopyBytes(const char* from, std::size_t size, char* to) {
#if defined(KESTRION_DOS_RUNTIME) && !defined(KESTRION_INT21_SEAM)
  std::size_t count = size;
  asm volatile("shrl $2, %%ecx\n\trep movsl\n\tmovl %%edx, %%ecx\n\tandl $3, %%ecx\n\trep movsb"
               : "+D"(to), "+S"(from), "+c"(count)
               : "d"(size)
               : "memory");
  return to;
#else
  return std::copy(from, from + size, to);
#endif
}

}  // namespace kestrion
