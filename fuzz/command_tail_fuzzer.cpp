// Whole runs with any command tail and any configuration file, on a simulated
// DOS with a few screen sets, optionally with one service call failing. Every
// run must end normally with an exit code from 0 to 3, leave no handle open,
// show the usage screen exactly when the tail names no one file (one word, or
// "--check" and one word), and report on the display only in the one report
// format.
//
// Input: the tail, then the configuration bytes (each as a length-prefixed
// string), then optionally the number of a call to fail and how.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "run/program.h"
#include "shared/console_texts.h"
#include "support/simulated_dos.h"

namespace {

using kestrion::testing::kUsage;

[[noreturn]] void Mismatch(const char* what) {
  std::fprintf(stderr, "command tail run: %s\n", what);
  std::abort();
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "Error", the number as NumberText writes it, " at pgm-ctr: ", a place that is not 0.
bool IsOneReport(std::string_view display) {
  constexpr std::string_view kStart = "Error";
  constexpr std::string_view kMiddle = " at pgm-ctr: ";
  std::size_t middle = display.find(kMiddle);
  if (!display.starts_with(kStart) || middle == std::string_view::npos) return false;
  std::string_view number = display.substr(kStart.size(), middle - kStart.size());
  std::string_view place = display.substr(middle + kMiddle.size());
  return number.size() > 1 && (number[0] == ' ' || number[0] == '-') &&
         AllDigits(number.substr(1)) && AllDigits(place) && place[0] != '0';
}

std::vector<std::string> WordsOf(const std::string& tail) {
  std::vector<std::string> words;
  for (std::size_t at = tail.find_first_not_of(' '); at != std::string::npos;
       at = tail.find_first_not_of(' ', at)) {
    std::size_t end = std::min(tail.find(' ', at), tail.size());
    words.push_back(tail.substr(at, end - at));
    at = end;
  }
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrion;
  FuzzedDataProvider input(data, size);
  std::string tail = input.ConsumeRandomLengthString(300);
  std::string config = input.ConsumeRandomLengthString(2000);

  SimulatedDos dos;
  dos.InstallCommandInterpreter();
  dos.SetCommandTail(tail);
  dos.AddFile("C:\\KESTRN.CFG", config);
  dos.AddFile("C:\\SHOW\\SETS\\1.ANS", "1 ans");
  dos.AddFile("C:\\SHOW\\SETS\\2.ANS", "2 ans");
  dos.AddFile("C:\\SHOW\\SETS\\2", "2");
  dos.AddFile("C:\\SHOW\\SETS\\3.TXT", "3 txt", 0x01);
  dos.AddFile("C:\\SHOW\\NOW.ANS", "old", 0x01);
  dos.AddFile("C:\\SHOW\\NOW.TXT", "old");
  dos.AddDirectory("C:\\EMPTY");
  dos.SetConsoleInput(input.ConsumeRandomLengthString(64));
  if (input.ConsumeBool()) dos.SetVersion(2, 0);
  if (input.remaining_bytes() > 0) {
    // The call fails in a way that fits its service, chosen when it begins.
    auto nth = input.ConsumeIntegralInRange<std::size_t>(1, 200);
    int way = input.ConsumeIntegralInRange(0, 3);
    auto code = input.ConsumeIntegral<std::uint8_t>();
    auto dos2_code = input.ConsumeIntegral<std::uint8_t>();
    dos.SetCallObserver([=](SimulatedDos& observed, const DosCall& call) {
      if (observed.CallCount() != nth) return;
      DosFault fault = DosFault::Error(code, dos2_code);
      if (call.service == DosService::kClaimTextMemory) {
        fault = way % 2 == 0 ? DosFault::NoMemory() : DosFault::NoRoom();
      } else if (way == 1) {
        fault = DosFault::Critical(code & 0x0F);
      } else if (way == 2 && call.service == DosService::kWrite) {
        fault = DosFault::ShortWrite(code);
      }
      observed.PlanFault(nth, fault);
    });
  }

  std::vector<std::string> words = WordsOf(tail);
  const bool check = !words.empty() && words[0] == "--check";
  const bool names_one_file = words.size() == (check ? 2u : 1u);

  ExitCode code = RunKestrion(dos);
  if (code < 0 || code > 3) Mismatch("exit code out of range");
  if (dos.OpenHandleCount() != 0) Mismatch("a handle was left open");
  if (!dos.DisplayOutput().empty()) {
    if (!IsOneReport(dos.DisplayOutput())) {
      std::fprintf(stderr, "display: %s\n", dos.DisplayOutput().c_str());
      Mismatch("display is not one report");
    }
    // A check that stops so says so by its exit code.
    if (code != (check ? 1 : 0)) Mismatch("a report with the wrong exit code");
  } else if (!names_one_file) {
    // Only texts were built: nothing of the disks was looked at.
    if (code != 3) Mismatch("no usage screen for a tail that names no one file");
    if (dos.ConsoleOutput() != kUsage) Mismatch("usage screen not exact");
    for (const DosCall& call : dos.Calls()) {
      if (call.service != DosService::kClaimTextMemory) Mismatch("the usage run used the disks");
    }
  } else if (code == 3) {
    Mismatch("usage screen for a tail that names one file");
  }
  return 0;
}
