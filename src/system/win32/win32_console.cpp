#include "system/win32/win32_console.h"

#include <optional>
#include <string>

#include "system/win32/win32_calls.h"
#include "system/win32/win32_text.h"

namespace kestrion {
namespace {

constexpr WORD kLightGreyOnBlack = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;

}  // namespace

bool HasConsole() { return win::GetConsoleCP() != 0; }

void WriteDisplayText(HANDLE fallback, std::string_view text) {
  HANDLE console =
      win::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) {
    // A line of its own in a log of standard error.
    WriteAllBytes(fallback, std::string(text) + "\r\n");
    return;
  }
  CONSOLE_SCREEN_BUFFER_INFO info;
  bool known = win::GetConsoleScreenBufferInfo(console, &info) != 0;
  std::string framed;
  // A line of its own: a line end first unless the cursor stands at a line's start.
  if (!known || info.dwCursorPosition.X != 0) framed = "\r\n";
  framed += text;
  if (known) win::SetConsoleTextAttribute(console, kLightGreyOnBlack);
  WriteAllBytes(console, framed);
  if (known) win::SetConsoleTextAttribute(console, info.wAttributes);
  win::CloseHandle(console);
}

std::optional<DWORD> EnterRawConsoleMode(HANDLE handle) {
  DWORD previous;
  if (!win::GetConsoleMode(handle, &previous)) return std::nullopt;
  DWORD raw = previous & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                             ENABLE_PROCESSED_INPUT);
  if (!win::SetConsoleMode(handle, raw)) return std::nullopt;
  return previous;
}

void WriteTextLine(HANDLE handle, std::string_view text) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD mode;
  std::optional<std::wstring> wide = WideFromBytes(text);
  if (wide && win::GetConsoleMode(handle, &mode)) {
    std::wstring_view rest = *wide += L"\r\n";
    while (!rest.empty()) {
      DWORD written = 0;
      if (!win::WriteConsoleW(handle, rest.data(), static_cast<DWORD>(rest.size()), &written,
                              nullptr) ||
          written == 0) {
        return;
      }
      rest.remove_prefix(written);
    }
    return;
  }
  // A device that is no console by its mode (Wine's CON opened by name) shows
  // the console's own code page, where the process has a console.
  UINT code_page = win::GetFileType(handle) == FILE_TYPE_CHAR ? win::GetConsoleOutputCP() : 0;
  WriteAllBytes(handle, CodePageOrEscapes(text, code_page != 0 ? code_page : CP_ACP) + "\r\n");
}

void WriteAllBytes(HANDLE handle, std::string_view bytes) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!win::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                        nullptr) ||
        written == 0) {
      return;
    }
    bytes.remove_prefix(written);
  }
}

}  // namespace kestrion
