// The short-name rules over any pattern, bare name and host name, checked
// against a plain reference: the 11-position template of a pattern, whether a
// short name matches it, and which host names are short names.
//
// Input: a pattern, a name (each as a length-prefixed string), then the rest.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/short_names.h"

namespace {

char Capital(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// One field of the template: the characters in capitals, a "*" making the rest
// of the field "?", characters past the width dropped, blanks after.
std::string TemplateField(std::string_view source, std::size_t width) {
  std::string field;
  for (char c : source) {
    if (field.size() == width) break;
    if (c == '*') {
      field.append(width - field.size(), '?');
      break;
    }
    field += Capital(c);
  }
  field.append(width - field.size(), ' ');
  return field;
}

std::string ReferenceTemplate(std::string_view pattern) {
  std::size_t dot = pattern.find('.');
  if (dot == std::string_view::npos) return TemplateField(pattern, 8) + TemplateField("", 3);
  return TemplateField(pattern.substr(0, dot), 8) + TemplateField(pattern.substr(dot + 1), 3);
}

// The characters DOS takes in a short name: letters, digits, the signs below,
// DEL and every byte from 80h up.
bool AllowedInShortName(char c) {
  auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x7F) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

std::optional<std::string> ReferenceShortName(std::string_view name) {
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return std::nullopt;
  if (dot != std::string_view::npos && (extension.empty() || extension.size() > 3)) {
    return std::nullopt;
  }
  std::string upper;
  for (char c : base) {
    if (!AllowedInShortName(c)) return std::nullopt;
    upper += Capital(c);
  }
  if (dot != std::string_view::npos) {
    upper += '.';
    for (char c : extension) {
      if (!AllowedInShortName(c)) return std::nullopt;
      upper += Capital(c);
    }
  }
  return upper;
}

// A short name (as a listing gives it) against a template, position by position.
bool ReferenceMatches(const std::string& name_template, const std::string& short_name) {
  std::size_t dot = short_name.find('.');
  std::string padded =
      TemplateField(short_name.substr(0, dot), 8) +
      TemplateField(dot == std::string::npos ? "" : short_name.substr(dot + 1), 3);
  for (std::size_t i = 0; i < 11; ++i) {
    if (name_template[i] != '?' && name_template[i] != padded[i]) return false;
  }
  return true;
}

[[noreturn]] void Mismatch(const char* what) {
  std::fprintf(stderr, "short names mismatch: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrion;
  FuzzedDataProvider input(data, size);
  std::string pattern = input.ConsumeRandomLengthString(24);
  std::string name = input.ConsumeRandomLengthString(24);

  NameTemplate made = MakeNameTemplate(pattern);
  std::string expected_template = ReferenceTemplate(pattern);
  if (std::string(made.begin(), made.end()) != expected_template) Mismatch("template");

  for (const std::string& host : {pattern, name}) {
    std::optional<std::string> short_name = ShortNameOf(host);
    if (short_name != ReferenceShortName(host)) Mismatch("which names are short names");
    if (!short_name) continue;
    if (MatchesTemplate(made, *short_name) != ReferenceMatches(expected_template, *short_name)) {
      Mismatch("matching");
    }
    // A short name is matched by the pattern it spells.
    if (!MatchesTemplate(MakeNameTemplate(*short_name), *short_name)) Mismatch("self match");
  }

  // Whole names take, for a short base, exactly what its template takes: a
  // long base finds more only where DOS's names cannot reach.
  if (ShortNameOf(pattern)) {
    std::vector<std::string> components = {pattern};
    if (pattern.find('.') == std::string::npos) components.push_back(pattern + ".*");
    std::optional<std::string> short_name = ShortNameOf(name);
    for (const std::string& component : components) {
      bool by_template = short_name && MatchesTemplate(MakeNameTemplate(component), *short_name);
      if (TakesHostName(component, name) != by_template) Mismatch("whole names of a short base");
    }
  }
  return 0;
}
