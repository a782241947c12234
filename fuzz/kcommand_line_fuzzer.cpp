// kcommand's command line over any bytes: it never fails to give an answer, an
// accepted copy names two real file names, a quoted rendering of an accepted
// copy reads back the same, and every command kestrn builds is accepted.
//
// Input: a source and a target (each as a length-prefixed string), then the rest
// as a raw command line.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kcommand/command_line.h"

namespace {

using kestrion::kcommand::CommandLine;
using kestrion::kcommand::ParseCommandLine;

[[noreturn]] void Mismatch(const char* what, std::string_view line) {
  std::fprintf(stderr, "mismatch: %s for line [%.*s]\n", what, static_cast<int>(line.size()),
               line.data());
  std::abort();
}

bool HasAny(std::string_view text, std::string_view bytes) {
  return text.find_first_of(bytes) != std::string_view::npos;
}

// A file name as kestrn puts it into a copy command: in double quotes when it
// holds a blank or a sign an interpreter acts on.
std::string AsKestrnWritesIt(std::string_view path) {
  if (HasAny(path, " &^<>|")) return "\"" + std::string(path) + "\"";
  return std::string(path);
}

void CheckAccepted(const CommandLine& parsed, std::string_view line) {
  if (parsed.source.empty() || parsed.target.empty()) Mismatch("empty operand accepted", line);
  for (const std::string* operand : {&parsed.source, &parsed.target}) {
    if (HasAny(*operand, std::string_view("*?\0", 3))) Mismatch("wildcard or NUL accepted", line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::string source = input.ConsumeRandomLengthString(64);
  std::string target = input.ConsumeRandomLengthString(64);
  std::string line = input.ConsumeRemainingBytesAsString();

  CommandLine parsed = ParseCommandLine(line);
  if (parsed.ok()) {
    CheckAccepted(parsed, line);
    // Every accepted copy reads back the same when its words are all quoted.
    if (!HasAny(parsed.source + parsed.target + parsed.output.value_or(""), "\"")) {
      std::string quoted = "/C copy \"" + parsed.source + "\" \"" + parsed.target + "\"";
      if (parsed.output) quoted += " > \"" + *parsed.output + "\"";
      CommandLine again = ParseCommandLine(quoted);
      if (!again.ok() || again.source != parsed.source || again.target != parsed.target ||
          again.output != parsed.output) {
        Mismatch("quoted rendering reads back differently", quoted);
      }
    }
  }

  // The command kestrn builds for two file names it lets through.
  bool usable = !source.empty() && !target.empty();
  for (char c : source + target) {
    if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == '*' || c == '?') {
      usable = false;
    }
  }
  if (usable) {
    std::string command =
        "/C copy " + AsKestrnWritesIt(source) + " " + AsKestrnWritesIt(target) + " > nul";
    CommandLine built = ParseCommandLine(command);
    if (!built.ok() || built.source != source || built.target != target || built.output != "nul") {
      Mismatch("kestrn's own command is not read as written", command);
    }
  }
  return 0;
}
