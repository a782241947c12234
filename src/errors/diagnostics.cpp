#include "errors/diagnostics.h"

namespace kestrion {
namespace {

// What a number means when the failure brought no account of its own.
std::string_view MeaningOf(ErrorNumber number) {
  switch (number) {
    case error_number::kOutOfMemory:
      return "out of memory";
    case error_number::kOutOfTextRoom:
      return "no room to record another text";
    case error_number::kTextTooLong:
      return "a text would be longer than 32,750 bytes";
    case error_number::kInputPastEnd:
      return "nothing left to read";
    default:
      return "failed";
  }
}

// The length of the valid UTF-8 sequence of a printable character at the start
// of bytes, 0 when there is none there.
std::size_t PrintableUtf8Length(std::string_view bytes) {
  auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;   // the second byte's range, narrower after some leads
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  if (bytes.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  // U+0080 to U+009F are controls, which some terminals act on.
  if (lead == 0xC2 && byte(1) <= 0x9F) return 0;
  return length;
}

}  // namespace

std::string ShownDiagnostic(std::string_view line, HighBytes high_bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    auto byte = static_cast<unsigned char>(line[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += line[i++];
      continue;
    }
    if (byte >= 0x80) {
      std::size_t length =
          high_bytes == HighBytes::kCodePage ? 1 : PrintableUtf8Length(line.substr(i));
      if (length != 0) {
        shown.append(line.substr(i, length));
        i += length;
        continue;
      }
    }
    shown += "\\x";
    shown += kDigits[byte >> 4];
    shown += kDigits[byte & 0x0F];
    ++i;
  }
  return shown;
}

std::string DescribeName(DosServices& dos, std::string_view dos_name) {
  std::string host = dos.HostPathOf(dos_name);
  return host.empty() ? std::string(dos_name) : std::string(dos_name) + " (" + host + ")";
}

std::string DiagnosticLine(std::string_view step, const RaisedError& error, ErrorNumber shown) {
  std::string line = "kestrn: " + std::string(step) + ": ";
  line += error.detail.empty() ? std::string(MeaningOf(error.number)) : error.detail;
  line += " (error " + std::to_string(error.number);
  if (shown != error.number) {
    line += "; shown as " + std::to_string(shown) + ", held back from an out-of-range number line";
  }
  return line + ")";
}

}  // namespace kestrion
