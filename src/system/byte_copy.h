// Bytes copied and searched where the run copies and looks through names and
// paths at every file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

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

// Where the byte first stands in the size bytes at text, or size. On DOS itself
// by one string search in place.
[[gnu::always_inline]] inline std::size_t PlaceOf(const char* text, std::size_t size, char byte) {
#if defined(KESTRION_DOS_RUNTIME) && !defined(KESTRION_INT21_SEAM)
  if (size == 0) return 0;
  const char* at = text;
  std::size_t count = size;
  bool found;
  asm("repne scasb" : "+D"(at), "+c"(count), "=@cce"(found) : "a"(byte) : "memory");
  return found ? static_cast<std::size_t>(at - text) - 1 : size;
#else
  std::size_t place = std::string_view(text, size).find(byte);
  return place == std::string_view::npos ? size : place;
#endif
}

}  // namespace kestrion
