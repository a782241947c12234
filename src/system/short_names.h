// The DOS rules for short file names, shared by every back end: 8.3 templates and
// their matching, which host names count as short names, and how a path splits
// into its directory part and its last component.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kestrion {

// 8 name positions and 3 extension positions.
using NameTemplate = std::array<char, 11>;

// A search pattern's last component as a template: small letters become
// capitals, "*" fills the rest of its field with "?", the rest stays blank.
NameTemplate MakeNameTemplate(std::string_view last_component);

// Whether a bare name (NAME or NAME.EXT) fits the template position by position.
bool MatchesTemplate(const NameTemplate& name_template, std::string_view bare_name);

// The name a DOS listing would show for a host name: in capitals, when it is a
// valid short name (1 to 8 name characters, optionally a dot and 1 to 3
// extension characters, all of them characters DOS allows); nothing otherwise.
std::optional<std::string> ShortNameOf(std::string_view host_name);

// Whether a host that keeps long names gives the host name to a DOS path's last
// component, by whole names: the same name in any case of its ASCII letters;
// for one that ends in ".*", the name before that alone or with a dot and the
// extension a short name may have (1 to 3 characters DOS allows). Every other
// sign is taken as it stands, so "MY LOGIN.*" takes "my login.ans".
bool TakesHostName(std::string_view last_component, std::string_view host_name);

bool IsPathSeparator(char c);

struct PathParts {
  std::string_view directory;  // up to and including the last "\", "/" or drive ":"
  std::string_view last;       // the rest
};
PathParts SplitPath(std::string_view path);

// A pattern ending in a separator or a drive ":" searches the whole directory.
std::string CompleteSearchPattern(std::string_view pattern);

}  // namespace kestrion
