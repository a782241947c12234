// What a command interpreter makes of a copy command's paths: the signs that
// would part a path or act on it (such a path goes in double quotes), the signs
// that no quoting keeps from it (such a path is refused), and how long a command
// it takes. Each back end answers with its interpreter's table.
#pragma once

#include <cstddef>
#include <string_view>

namespace kestrion {

struct InterpreterSyntax {
  std::string_view quoted_signs;
  std::string_view refused_signs;   // control characters are always refused
  std::size_t longest_command = 0;  // the command after "/C ", 0 for no limit
};

// kcommand parts words at blanks and takes & ^ < > | as signs of a shell's; a
// double quote cannot stand inside a quoted word.
inline constexpr InterpreterSyntax kKcommandSyntax{" &^<>|", "\"", 0};

// cmd.exe also joins files at "+" in its copy and parts words at "," ";" "=" as
// at blanks; it expands "%" even inside quotes, so no quoting keeps that safe.
inline constexpr InterpreterSyntax kCmdExeSyntax{" &^<>|+,;=", "\"%", 0};

// COMMAND.COM knows no quotes: whatever would part or redirect a path refuses
// it, and its command tail holds 127 bytes, "/C " and 124 of command.
inline constexpr InterpreterSyntax kCommandComSyntax{"", " \"<>|+,;=", 124};

}  // namespace kestrion
