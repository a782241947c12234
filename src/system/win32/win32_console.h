// The console as the display, and raw input from it.
#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

namespace kestrion {

// Whether the process has a console at all.
bool HasConsole();

// The text on the console (CONOUT$), light grey on black, on a line of its own;
// on the fallback handle when the process has no console.
void WriteDisplayText(HANDLE fallback, std::string_view text);

// Switches a console input handle to raw input and gives its previous mode;
// nothing for any other handle.
std::optional<DWORD> EnterRawConsoleMode(HANDLE handle);

// A line of the program's text (valid UTF-8) and its line end: on a console
// as its characters, so that every name reads as written (on another
// character device, where the process has a console, in the console's code
// page); on a file or a pipe in the ANSI code page, as Windows' own programs
// write a log.
void WriteTextLine(HANDLE handle, std::string_view text);

// Every byte, one write after another, until done or the handle refuses.
void WriteAllBytes(HANDLE handle, std::string_view bytes);

}  // namespace kestrion
