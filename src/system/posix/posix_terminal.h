// The controlling terminal: raw mode for a channel on it, and the display on
// which the program's last-resort report is written.
#pragma once

#include <termios.h>

#include <optional>
#include <string>
#include <string_view>

namespace kestrion {

// Switches the terminal on fd to raw mode and gives the mode it had, or nothing
// when fd is no terminal (or refuses).
std::optional<termios> EnterRawMode(int fd);
void RestoreTerminalMode(int fd, const termios& mode);

// The text on the terminal at terminal_path, on a line of its own, light grey on
// black; on error_fd as it stands when no terminal can be opened.
void WriteDisplayText(const std::string& terminal_path, int error_fd, std::string_view text);

// All bytes to fd, retried when interrupted; gives up quietly on any other failure.
void WriteAllBytes(int fd, std::string_view bytes);

}  // namespace kestrion
