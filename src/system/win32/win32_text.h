// The program's bytes and Windows' UTF-16, and the command line.
//
// Bytes of names, of the environment and of the command line are in the ANSI
// code page, as for the "A" functions of Windows. No character is ever replaced
// by a look-alike ("best fit"), since that could turn a name into another one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrion {

// Nothing when the bytes hold a NUL (Windows would end the name there) or are
// not valid in the code page.
std::optional<std::wstring> WideFromBytes(std::string_view bytes);

// Nothing when a character has no form in the code page.
std::optional<std::string> BytesFromWide(std::wstring_view wide);

// The same, with every character that has no form in the code page given as "?".
std::string BytesFromWideOrQuestionMarks(std::wstring_view wide);

// What follows the program's name on a command line, as it stands: the name ends
// at its closing double quote when it begins with one, otherwise at the first
// blank or tab.
std::wstring_view CommandTailOf(std::wstring_view command_line);

// The arguments of a command tail: blanks outside double quotes part them, and
// a double quote opens or closes a part in which blanks belong to the argument;
// the quotes themselves are no part of it (no Windows name holds one). A tab is
// no blank here, as it is none on DOS.
std::vector<std::wstring> ArgumentsOf(std::wstring_view command_tail);

}  // namespace kestrion
