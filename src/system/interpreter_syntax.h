// What a command interpreter makes of a copy command's paths: the signs that
// would part a path or act on it (such a path goes in double quotes), the signs
// that no quoting keeps from it (such a path is refused), how long a command
// and a path it takes, and the separator each "\" or "/" of a path is written
// as. Each back end answers with its interpreter's table.
#pragma once

#include <cstddef>
#include <string_view>

namespace kestrion {

struct InterpreterSyntax {
  std::string_view quoted_signs;
  std::string_view refused_signs;   // control characters are always refused
  std::size_t longest_command = 0;  // the command after "/C ", 0 for no limit
  std::size_t longest_path = 0;     // a path of the command, 0 for no limit
  char separator = 0;               // 0: each separator stays as written
};

// kcommand parts words at blanks and takes & ^ < > | as signs of a shell's; a
// double quote cannot stand inside a quoted word. Both separators are its own.
inline constexpr InterpreterSyntax kKcommandSyntax{" &^<>|", "\"", 0, 0, 0};

// cmd.exe also joins files at "+" in its copy and parts words at "," ";" "=" as
// at blanks; it expands "%" even inside quotes, so no quoting keeps that safe.
// It reads a "/" as a switch, and takes no path of MAX_PATH (260 with its
// terminator) or more: "The file name is too long." after the delete.
inline constexpr InterpreterSyntax kCmdExeSyntax{" &^<>|+,;=", "\"%", 0, 259, '\\'};

// COMMAND.COM knows no quotes: whatever would part or redirect a path refuses
// it, and its command tail holds 127 bytes, "/C " and 124 of command. It reads
// a "/" as a switch ("Illegal switch"), though DOS's file calls take it.
inline constexpr InterpreterSyntax kCommandComSyntax{"", " \"<>|+,;=", 124, 0, '\\'};

}  // namespace kestrion
