#include "run/run_diagnostics.h"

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

}  // namespace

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
