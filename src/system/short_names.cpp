#include "system/short_names.h"
#include "system/ascii_case.h"

#include <cstdint>

namespace kestrion {
namespace {



void FillField(NameTemplate& name_template, std::size_t offset, std::size_t width,
               std::string_view source) {
  for (std::size_t i = 0; i < width && i < source.size(); ++i) {
    if (source[i] == '*') {
      for (std::size_t j = i; j < width; ++j) name_template[offset + j] = '?';
      return;
    }
    name_template[offset + i] = ToUpperAscii(source[i]);
  }
}

bool IsShortNameCharacter(char c) {
  auto byte = static_cast<std::uint8_t>(c);
  if (byte >= 0x80) return true;
  if (byte <= 0x20) return false;
  return std::string_view("\"*+,./:;<=>?[\\]|").find(c) == std::string_view::npos;
}

bool IsShortNameField(std::string_view field, std::size_t width) {
  if (field.empty() || field.size() > width) return false;
  for (char c : field) {
    if (!IsShortNameCharacter(c)) return false;
  }
  return true;
}

}  // namespace

NameTemplate MakeNameTemplate(std::string_view last_component) {
  NameTemplate name_template;
  name_template.fill(' ');
  std::size_t dot = last_component.find('.');
  FillField(name_template, 0, 8, last_component.substr(0, dot));
  if (dot != std::string_view::npos) FillField(name_template, 8, 3, last_component.substr(dot + 1));
  return name_template;
}

bool MatchesTemplate(const NameTemplate& name_template, std::string_view bare_name) {
  NameTemplate name;
  name.fill(' ');
  std::size_t dot = bare_name.find('.');
  std::string_view base = bare_name.substr(0, dot);
  std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : bare_name.substr(dot + 1);
  if (base.size() > 8 || extension.size() > 3) return false;
  for (std::size_t i = 0; i < base.size(); ++i) name[i] = ToUpperAscii(base[i]);
  for (std::size_t i = 0; i < extension.size(); ++i) name[8 + i] = ToUpperAscii(extension[i]);
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name_template[i] != '?' && name_template[i] != name[i]) return false;
  }
  return true;
}

std::optional<std::string> ShortNameOf(std::string_view host_name) {
  std::size_t dot = host_name.find('.');
  std::string_view base = host_name.substr(0, dot);
  if (!IsShortNameField(base, 8)) return std::nullopt;
  if (dot != std::string_view::npos && !IsShortNameField(host_name.substr(dot + 1), 3)) {
    return std::nullopt;
  }
  std::string short_name;
  for (char c : host_name) short_name += ToUpperAscii(c);
  return short_name;
}

bool TakesHostName(std::string_view last_component, std::string_view host_name) {
  constexpr std::string_view kAnyExtension = ".*";
  if (!last_component.ends_with(kAnyExtension)) {
    return EqualsIgnoringAsciiCase(last_component, host_name);
  }
  std::string_view base = last_component.substr(0, last_component.size() - kAnyExtension.size());
  if (base.empty() || host_name.size() < base.size() ||
      !EqualsIgnoringAsciiCase(base, host_name.substr(0, base.size()))) {
    return false;
  }
  std::string_view rest = host_name.substr(base.size());
  return rest.empty() || (rest.front() == '.' && IsShortNameField(rest.substr(1), 3));
}

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

PathParts SplitPath(std::string_view path) {
  // From the end: only the last part is read, and a separator anywhere comes
  // after a drive's ":".
  std::size_t end = path.size();
  while (end > 0 && !IsPathSeparator(path[end - 1])) --end;
  if (end == 0 && path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0])) end = 2;
  return {path.substr(0, end), path.substr(end)};
}

std::string CompleteSearchPattern(std::string_view pattern) {
  std::string complete(pattern);
  if (!pattern.empty() && (IsPathSeparator(pattern.back()) || pattern.back() == ':')) {
    complete += "*.*";
  }
  return complete;
}

}  // namespace kestrion
