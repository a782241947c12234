#include "system/dos_replacement_names.h"

#include "system/short_names.h"

namespace kestrion {
namespace {

constexpr std::string_view kSignPairs = "!#$%&'()-@^_`{}~";

char Turned(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<char>('A' + (c - 'A' + 13) % 26);
  if (c >= '0' && c <= '9') return static_cast<char>('0' + (c - '0' + 5) % 10);
  if (std::size_t sign = kSignPairs.find(c); sign != std::string_view::npos) {
    return kSignPairs[sign ^ 1];
  }
  return c;
}

}  // namespace

bool MakeDosReplacementName(std::string_view last_component, char* name) {
  NameTemplate fields = MakeNameTemplate(last_component);
  bool changed = false;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i == 8 && fields[8] != ' ') *name++ = '.';
    if (fields[i] == ' ') continue;
    char c = Turned(fields[i]);
    changed = changed || c != fields[i];
    *name++ = c;
  }
  *name = '\0';
  return changed;
}

bool IsWholeConfiguration(const std::uint8_t* bytes, std::size_t count, std::size_t capacity) {
  if (count >= capacity || count < 2 || bytes[count - 2] != '\r' || bytes[count - 1] != '\n') {
    return false;
  }
  int line_ends = 0;
  for (std::size_t i = 1; i < count; ++i) {
    if (bytes[i - 1] == '\r' && bytes[i] == '\n') ++line_ends;
  }
  return line_ends == 3;
}

}  // namespace kestrion
