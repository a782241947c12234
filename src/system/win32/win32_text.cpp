#include "system/win32/win32_text.h"

#include <windows.h>

#include "system/win32/win32_calls.h"

namespace kestrion {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";

// The bytes in the code page as UTF-16; nothing when they are not valid there.
std::optional<std::wstring> Widened(UINT code_page, std::string_view bytes) {
  if (bytes.empty()) return std::wstring();
  int size = static_cast<int>(bytes.size());
  int length =
      win::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  win::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(),
                           length);
  return wide;
}

// UTF-16 as bytes of the code page; nothing when a character has no form there.
std::optional<std::string> Narrowed(UINT code_page, std::wstring_view wide) {
  if (wide.empty()) return std::string();
  // UTF-8 allows only the one flag, and has a form for every character.
  bool utf8 = code_page == CP_UTF8;
  DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  int size = static_cast<int>(wide.size());
  BOOL used_default = FALSE;
  BOOL* used_default_out = utf8 ? nullptr : &used_default;
  int length = win::WideCharToMultiByte(code_page, flags, wide.data(), size, nullptr, 0, nullptr,
                                        used_default_out);
  if (length <= 0 || used_default) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(length), '\0');
  win::WideCharToMultiByte(code_page, flags, wide.data(), size, bytes.data(), length, nullptr,
                           nullptr);
  return bytes;
}

bool IsPlainAscii(std::string_view bytes) {
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::optional<std::wstring> WideFromBytes(std::string_view bytes) {
  if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
  return Widened(CP_UTF8, bytes);
}

std::optional<std::string> BytesFromWide(std::wstring_view wide) { return Narrowed(CP_UTF8, wide); }

std::string BytesFromWideOrQuestionMarks(std::wstring_view wide) {
  if (std::optional<std::string> exact = BytesFromWide(wide)) return *exact;
  std::string bytes;
  for (wchar_t c : wide) {
    std::optional<std::string> one = BytesFromWide(std::wstring_view(&c, 1));
    bytes += one ? *one : "?";
  }
  return bytes;
}

std::optional<std::wstring> WideFromCodePage(std::string_view bytes) {
  return Widened(CP_ACP, bytes);
}

std::optional<std::string> CodePageFromWide(std::wstring_view wide) {
  return Narrowed(CP_ACP, wide);
}

std::string CodePageOrEscapes(std::string_view text, UINT code_page) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string shown;
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    std::string_view character = text.substr(i, length);
    std::optional<std::wstring> wide = Widened(CP_UTF8, character);
    std::optional<std::string> bytes = wide ? Narrowed(code_page, *wide) : std::nullopt;
    if (bytes) {
      shown += *bytes;
    } else {
      for (char c : character) {
        auto byte = static_cast<unsigned char>(c);
        shown += "\\x";
        shown += kDigits[byte >> 4];
        shown += kDigits[byte & 0x0F];
      }
    }
    i += character.size();
  }
  return shown;
}

TextForm TextFormOfStart(std::string_view first_bytes) {
  if (first_bytes.starts_with(kUtf16LittleEndianMark) ||
      first_bytes.starts_with(kUtf16BigEndianMark)) {
    return TextForm::kUtf16;
  }
  if (first_bytes.starts_with(kUtf8Mark)) return TextForm::kUtf8WithMark;
  return TextForm::kCodePage;
}

TextForm TextFormOfUnmarkedLines(const std::vector<std::string>& lines) {
  bool beyond_ascii = false;
  for (const std::string& line : lines) {
    if (IsPlainAscii(line)) continue;
    if (!Widened(CP_UTF8, line)) return TextForm::kCodePage;
    beyond_ascii = true;
  }
  return beyond_ascii ? TextForm::kUtf8 : TextForm::kCodePage;
}

std::optional<std::string> TextOfFileLine(TextForm form, std::string_view line) {
  if (form != TextForm::kCodePage || IsPlainAscii(line)) return std::string(line);
  std::optional<std::wstring> wide = Widened(CP_ACP, line);
  if (!wide) return std::nullopt;
  return Narrowed(CP_UTF8, *wide);
}

std::optional<std::string> FileLineOfText(TextForm form, std::string_view text) {
  if (form != TextForm::kCodePage || IsPlainAscii(text)) return std::string(text);
  std::optional<std::wstring> wide = Widened(CP_UTF8, text);
  if (!wide) return std::nullopt;
  return Narrowed(CP_ACP, *wide);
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
