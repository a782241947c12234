// Starting a program on Windows and waiting for it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "system/hosted/host_primitives.h"

namespace kestrion {

// Starts the program, named exactly and never searched for, with the command
// tail after its quoted name, the process's standard input and the given
// output and error; waits for it and gives how it ended as 4Dh would, and its
// exit code whole. A Windows error code when it could not be started,
// ERROR_SUCCESS otherwise.
DWORD RunWin32Program(const std::wstring& program, const std::wstring& command_tail,
                      HANDLE standard_output, HANDLE standard_error, ChildEnding& ending);

}  // namespace kestrion
