// The program's bytes and Windows' UTF-16, the forms of a text file, and the
// command line.
//
// The program's own text on Windows is UTF-8: names, the environment and the
// command line come from Windows in UTF-16 and are held as UTF-8, so that every
// name Windows has can be named, and paths go back to Windows in UTF-16 (the
// wide calls). A configuration file may be in UTF-8 or in the ANSI code page;
// its lines are turned into the program's text when read and back into the
// file's own form when it is rewritten. No character is ever replaced by a
// look-alike ("best fit"), since that could turn a name into another one.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/dos_services.h"

namespace kestrion {

// Nothing when the bytes hold a NUL (Windows would end the name there) or are
// not valid UTF-8.
std::optional<std::wstring> WideFromBytes(std::string_view bytes);

// Nothing when the text is no valid UTF-16 (a surrogate without its other half).
std::optional<std::string> BytesFromWide(std::wstring_view wide);

// The same, with every character that has no form given as "?".
std::string BytesFromWideOrQuestionMarks(std::wstring_view wide);

// The ANSI code page's bytes and UTF-16: nothing when the bytes are not valid in
// the code page, or a character has no form in it. A NUL is a character as any.
std::optional<std::wstring> WideFromCodePage(std::string_view bytes);
std::optional<std::string> CodePageFromWide(std::wstring_view wide);

// The form of a text file told by its first bytes: a UTF-16 mark (FF FE or FE
// FF), the UTF-8 mark (EF BB BF), or none, in which case its lines settle it.
TextForm TextFormOfStart(std::string_view first_bytes);
// A file without a mark is UTF-8 when its lines are valid UTF-8 and not all
// plain ASCII; otherwise it is in the ANSI code page, as Windows' editors
// always wrote it.
TextForm TextFormOfUnmarkedLines(const std::vector<std::string>& lines);

// A line of a file of the form as the program's text, and a text as a line of
// that form; nothing when it has no form there. UTF-8 lines stay exactly as
// they are.
std::optional<std::string> TextOfFileLine(TextForm form, std::string_view line);
std::optional<std::string> FileLineOfText(TextForm form, std::string_view text);

// A diagnostic's text (valid UTF-8 once shown) in a code page, for a log in the
// ANSI code page or a device that shows the console's: each character the code
// page has as its bytes, any other as \xNN for each of its UTF-8 bytes, as a
// byte that would not show is written.
std::string CodePageOrEscapes(std::string_view text, UINT code_page = CP_ACP);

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
