#include "system/win32/win32_text.h"

#include <windows.h>

namespace kestrion {
namespace {

// The flags that keep a conversion from bytes exact; UTF-8 allows only the one.
DWORD ToBytesFlags(UINT code_page) {
  return code_page == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
}

}  // namespace

std::optional<std::wstring> WideFromBytes(std::string_view bytes) {
  if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
  if (bytes.empty()) return std::wstring();
  int size = static_cast<int>(bytes.size());
  int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), length);
  return wide;
}

std::optional<std::string> BytesFromWide(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  UINT code_page = GetACP();
  DWORD flags = ToBytesFlags(code_page);
  int size = static_cast<int>(wide.size());
  BOOL used_default = FALSE;
  BOOL* used_default_out = code_page == CP_UTF8 ? nullptr : &used_default;
  int length = WideCharToMultiByte(CP_ACP, flags, wide.data(), size, nullptr, 0, nullptr,
                                   used_default_out);
  if (length <= 0 || used_default) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, flags, wide.data(), size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

std::string BytesFromWideOrQuestionMarks(std::wstring_view wide) {
  if (std::optional<std::string> exact = BytesFromWide(wide)) return *exact;
  std::string bytes;
  for (wchar_t c : wide) {
    std::optional<std::string> one = BytesFromWide(std::wstring_view(&c, 1));
    bytes += one ? *one : "?";
  }
  return bytes;
}

std::wstring_view CommandTailOf(std::wstring_view command_line) {
  std::size_t end;
  if (!command_line.empty() && command_line.front() == L'"') {
    end = command_line.find(L'"', 1);
    end = end == std::wstring_view::npos ? command_line.size() : end + 1;
  } else {
    end = command_line.find_first_of(L" \t");
    if (end == std::wstring_view::npos) end = command_line.size();
  }
  return command_line.substr(end);
}

std::vector<std::wstring> ArgumentsOf(std::wstring_view command_tail) {
  std::vector<std::wstring> arguments;
  std::wstring argument;
  bool in_argument = false;
  bool quoted = false;
  for (wchar_t c : command_tail) {
    if (c == L' ' && !quoted) {
      if (in_argument) arguments.push_back(argument);
      argument.clear();
      in_argument = false;
      continue;
    }
    in_argument = true;
    if (c == L'"') {
      quoted = !quoted;
    } else {
      argument += c;
    }
  }
  if (in_argument) arguments.push_back(argument);
  return arguments;
}

}  // namespace kestrion
