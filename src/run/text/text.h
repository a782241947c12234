// Texts: byte strings of at most 32,750 bytes, compared byte by byte as unsigned
// values (std::string's own ordering), and the helpers every step shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "errors/raised_error.h"

namespace kestrion {

class DosServices;

inline constexpr std::size_t kTextLimit = 32750;

// A text of the given bytes, built in the program's text space: 15 when it would
// be longer than the limit, 7 or 14 when the text space cannot hold it.
std::string MakeText(DosServices& dos, ProgramPlace place, std::string_view bytes);
std::string JoinText(DosServices& dos, ProgramPlace place,
                     std::initializer_list<std::string_view> parts);
// Room for a text of the given size in buffer, a text kept from one file of a
// run to the next: the text space is claimed only when the buffer must grow.
void ReserveText(DosServices& dos, ProgramPlace place, std::string& buffer, std::size_t size);
// The parts joined in buffer, a text kept from one file of a run to the next:
// 15 as for JoinText, and the text space claimed only when the buffer must grow.
// No part lies in buffer itself.
void SetText(DosServices& dos, ProgramPlace place, std::string& buffer,
             std::initializer_list<std::string_view> parts);
// The text space claimed for texts of the given size that a run keeps (7 or 14
// when it cannot hold them), where they are copied into a record of its own.
void ClaimTextSpace(DosServices& dos, ProgramPlace place, std::size_t size);

// Drop leading or trailing bytes 0x20 only.
std::string_view TrimLeadingBlanks(std::string_view text);
std::string_view TrimTrailingBlanks(std::string_view text);

// 1-based position of pattern in text at start or later, 0 when absent; a start
// below 1 raises 5.
std::size_t FindText(std::string_view text, std::string_view pattern, std::ptrdiff_t start);

// Decimal digits of the number, after one blank when it is not negative, "-" when it is.
std::string NumberText(std::int64_t number);

}  // namespace kestrion
