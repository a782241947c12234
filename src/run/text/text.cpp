#include "run/text/text.h"

#include <algorithm>

#include "run/text/text_places.h"
#include "run/service_checks.h"
#include "system/byte_copy.h"
#include "system/dos_services.h"

namespace kestrion {

namespace {

// 7 or 14 when the text space cannot hold a text of the size.
void ClaimTextRoom(DosServices& dos, ProgramPlace place, std::size_t size) {
  switch (ClaimMemory(dos, size, place)) {
    case MemoryAnswer::kGranted:
      return;
    case MemoryAnswer::kNoMemory:
      RaiseError(error_number::kOutOfMemory, place);
    case MemoryAnswer::kNoRoom:
      RaiseError(error_number::kOutOfTextRoom, place);
  }
}

}  // namespace

std::string MakeText(DosServices& dos, ProgramPlace place, std::string_view bytes) {
  if (bytes.size() > kTextLimit) RaiseError(error_number::kTextTooLong, place);
  ClaimTextRoom(dos, place, bytes.size());
  return std::string(bytes);
}

std::string JoinText(DosServices& dos, ProgramPlace place,
                     std::initializer_list<std::string_view> parts) {
  std::size_t length = 0;
  for (std::string_view part : parts) length += part.size();
  if (length > kTextLimit) RaiseError(error_number::kTextTooLong, place);
  // Made at its length and filled in place: one allocation, no growing.
  std::string joined(length, '\0');
  char* end = joined.data();
  for (std::string_view part : parts) end = std::copy(part.begin(), part.end(), end);
  // Claimed with the joined text made, as a copy of it would be; the text
  // itself is what is given back, built once.
  ClaimTextRoom(dos, place, length);
  return joined;
}

void ReserveText(DosServices& dos, ProgramPlace place, std::string& buffer, std::size_t size) {
  if (size <= buffer.capacity()) return;
  ClaimTextRoom(dos, place, size);
  buffer.reserve(size);
}

void SetText(DosServices& dos, ProgramPlace place, std::string& buffer,
             std::initializer_list<std::string_view> parts) {
  std::size_t length = 0;
  for (std::string_view part : parts) length += part.size();
  if (length > kTextLimit) RaiseError(error_number::kTextTooLong, place);
  ReserveText(dos, place, buffer, length);
  // One change of its length, mostly none (a text kept from one file to the
  // next is mostly as long as the last), then the bytes put in place.
  if (buffer.size() != length) buffer.resize(length);
  char* end = buffer.data();
  for (std::string_view part : parts) end = CopyBytes(part.data(), part.size(), end);
}

void ClaimTextSpace(DosServices& dos, ProgramPlace place, std::size_t size) {
  ClaimTextRoom(dos, place, size);
}

std::string_view TrimLeadingBlanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::size_t FindText(std::string_view text, std::string_view pattern, std::ptrdiff_t start) {
  if (start < 1) RaiseError(error_number::kIllegalCall, text_place::kFindText);
  if (text.empty()) return 0;
  auto from = static_cast<std::size_t>(start);
  if (from > text.size()) return 0;
  if (pattern.empty()) return from;
  std::size_t found = text.find(pattern, from - 1);
  return found == std::string_view::npos ? 0 : found + 1;
}

std::string NumberText(std::int64_t number) {
  if (number < 0) return std::to_string(number);
  return " " + std::to_string(number);
}

}  // namespace kestrion
