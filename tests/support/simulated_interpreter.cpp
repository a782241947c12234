// Program execution in the simulated DOS, and the built-in command interpreter
// that stands in for the child: it knows the one copy command the program runs.
#include "kcommand/command_line.h"
#include "support/simulated_dos.h"

namespace kestrion {

using simulation::DeviceKind;
using simulation::DeviceNamed;
using simulation::FindEntry;
using simulation::LocateError;
using simulation::Location;
using simulation::Node;

DosStatus SimulatedDos::Execute(std::string_view program, std::string_view command_tail) {
  if (std::optional<DosFault> fault = BeginCall(DosService::kExecute, std::string(program))) {
    return FailBy(*fault, DosService::kExecute);
  }
  if (DeviceNamed(program) != DeviceKind::kNone) return Fail(dos_code::kAccessDenied);
  Location location;
  if (DosStatus status = LocateExistingEntry(program, location); status.failed) return status;
  std::shared_ptr<Node> entry = location.Entry();
  if (entry->IsDirectory()) return Fail(dos_code::kAccessDenied);
  ExecutedCommand command{std::string(program), std::string(command_tail)};
  executions_.push_back(command);
  child_return_code_ = 0;
  if (interpreter_) {
    interpreter_(*this, command);
  } else {
    RunBuiltInInterpreter(command.tail);
  }
  return DosStatus::Success();
}

std::uint16_t SimulatedDos::GetChildReturnCode() { return child_return_code_; }

void SimulatedDos::RunBuiltInInterpreter(std::string_view command_tail) {
  // The line is read as kcommand reads it, so that the simulation accepts and
  // refuses exactly the lines the real interpreter does.
  kcommand::CommandLine line = kcommand::ParseCommandLine(command_tail);
  std::string redirection = line.output.value_or("");
  if (!line.ok()) {
    WriteInterpreterOutput(redirection, "Bad command or file name\r\n");
    child_return_code_ = 1;
    return;
  }
  bool copied = CopyFile(line.source, line.target);
  child_return_code_ = copied ? 0 : 1;
  WriteInterpreterOutput(redirection,
                         copied ? "        1 file(s) copied\r\n" : "        0 file(s) copied\r\n");
}

void SimulatedDos::WriteInterpreterOutput(std::string_view redirection, std::string_view text) {
  if (redirection.empty()) {
    console_output_ += text;
    return;
  }
  switch (DeviceNamed(redirection)) {
    case DeviceKind::kNul:
      return;
    case DeviceKind::kCon:
      con_output_ += text;
      return;
    case DeviceKind::kNone:
      break;
  }
  Location location;
  if (disks_.Locate(redirection, location) != LocateError::kNone || location.name.empty()) return;
  std::shared_ptr<Node> entry = location.Entry();
  if (!entry) {
    entry = std::make_shared<Node>();
    entry->name = location.name;
    AddEntry(*location.directory, entry);
  } else if (entry->IsDirectory() || (entry->attributes & simulation::attribute::kReadOnly)) {
    return;
  }
  entry->bytes = std::string(text);
}

// Binary copy of one ordinary file; false, with nothing changed, when it cannot be made.
bool SimulatedDos::CopyFile(std::string_view source_path, std::string_view target_path) {
  if (DeviceNamed(source_path) != DeviceKind::kNone) return false;
  Location source_location;
  if (disks_.Locate(source_path, source_location) != LocateError::kNone) return false;
  std::shared_ptr<Node> source = source_location.Entry();
  if (!source || !IsOrdinaryFile(*source)) return false;

  switch (DeviceNamed(target_path)) {
    case DeviceKind::kNul:
      return true;
    case DeviceKind::kCon:
      con_output_ += source->bytes;
      return true;
    case DeviceKind::kNone:
      break;
  }
  Location target_location;
  if (disks_.Locate(target_path, target_location) != LocateError::kNone) return false;
  std::shared_ptr<Node> directory = target_location.directory;
  std::string name = target_location.name;
  std::shared_ptr<Node> target = target_location.Entry();
  if (name.empty() || (target && target->IsDirectory())) {
    // A directory as the target receives the source's name.
    if (target) directory = target;
    name = source->name;
    target = FindEntry(*directory, name);
  }
  if (target == source) return false;
  if (target && (target->IsDirectory() || !IsOrdinaryFile(*target) ||
                 (target->attributes & simulation::attribute::kReadOnly))) {
    return false;
  }
  std::uint64_t room =
      disks_.FreeBytes(*target_location.drive) + (target ? target->bytes.size() : 0);
  if (source->bytes.size() > room) return false;
  if (!target) {
    target = std::make_shared<Node>();
    target->name = name;
    AddEntry(*directory, target);
  }
  target->bytes = source->bytes;
  return true;
}

}  // namespace kestrion
