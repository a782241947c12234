// The simulated DOS: setting up, inspecting, the fault plan and the calls that
// touch no file. The file services are in simulated_dos_files.cpp, the program
// execution in simulated_interpreter.cpp.
#include "support/simulated_dos.h"

#include <algorithm>
#include <stdexcept>

namespace kestrion {

using simulation::FindEntry;
using simulation::LocateError;
using simulation::Location;
using simulation::Node;

std::string_view ServiceName(DosService service) {
  static constexpr std::string_view kNames[kDosServiceCount] = {
      "Open",
      "Create",
      "GetDeviceInformation",
      "SetRawMode",
      "SeekFromStart",
      "Read",
      "Write",
      "Close",
      "FindFirst",
      "FindNext",
      "Delete",
      "Execute",
      "ClaimTextMemory",
      "LockForRun",
      "CreateReplacement",
      "CommitReplacement",
      "DiscardReplacement",
      "RestoreReplacement",
      "GetIdentity",
      "CheckProgram",
      "SetAside",
      "PutBack",
      "RemoveSetAside",
      "LockNameForRun",
  };
  return kNames[static_cast<std::size_t>(service)];
}

std::string DosCall::Describe() const { return std::string(ServiceName(service)) + " " + subject; }

SimulatedDos::SimulatedDos() = default;

// --- Setting up.

void SimulatedDos::AddDrive(char letter) { disks_.AddDrive(letter); }

void SimulatedDos::RemoveDrive(char letter) { disks_.RemoveDrive(letter); }

void SimulatedDos::SetDriveNotReady(char letter, bool not_ready) {
  simulation::Drive* drive = disks_.FindDrive(letter);
  if (!drive) throw std::invalid_argument("no such simulated drive");
  drive->not_ready = not_ready;
}

void SimulatedDos::SetDiskCapacity(char letter, std::uint64_t bytes) {
  simulation::Drive* drive = disks_.FindDrive(letter);
  if (!drive) throw std::invalid_argument("no such simulated drive");
  drive->capacity = bytes;
}

void SimulatedDos::SetCurrentDrive(char letter) { disks_.set_current_drive(letter); }

void SimulatedDos::SetCurrentDirectory(std::string_view path) {
  Location location = LocateForTest(path);
  std::string full = location.directory_path;
  if (!location.name.empty()) {
    std::shared_ptr<Node> entry = location.Entry();
    if (!entry || !entry->IsDirectory()) {
      throw std::invalid_argument("no such simulated directory: " + std::string(path));
    }
    full += location.name + "\\";
  }
  std::vector<std::string> names;
  std::size_t start = 3;  // after "C:\"
  for (std::size_t i = start; i < full.size(); ++i) {
    if (full[i] == '\\') {
      names.push_back(full.substr(start, i - start));
      start = i + 1;
    }
  }
  location.drive->current_directory = std::move(names);
}

void SimulatedDos::AddDirectory(std::string_view path) { disks_.MakeDirectories(path); }

void SimulatedDos::AddFile(std::string_view path, std::string_view bytes, std::uint8_t attributes) {
  Location location = disks_.LocateCreatingDirectories(path);
  if (location.name.empty()) throw std::invalid_argument("no file name: " + std::string(path));
  std::shared_ptr<Node> entry = location.Entry();
  if (entry && entry->IsDirectory()) {
    throw std::invalid_argument("a simulated directory is in the way: " + std::string(path));
  }
  if (!entry) {
    entry = std::make_shared<Node>();
    entry->name = location.name;
    AddEntry(*location.directory, entry);
  }
  entry->bytes = std::string(bytes);
  entry->attributes = attributes & ~simulation::attribute::kDirectory;
}

void SimulatedDos::SetAttributes(std::string_view path, std::uint8_t attributes) {
  Location location = LocateForTest(path);
  std::shared_ptr<Node> entry = location.Entry();
  if (!entry) throw std::invalid_argument("no such simulated entry: " + std::string(path));
  auto directory_bit =
      static_cast<std::uint8_t>(entry->attributes & simulation::attribute::kDirectory);
  entry->attributes =
      static_cast<std::uint8_t>((attributes & ~simulation::attribute::kDirectory) | directory_bit);
}

void SimulatedDos::SetVersion(int major, int minor) { version_ = {major, minor}; }

void SimulatedDos::SetEnvironment(std::vector<std::string> entries) {
  environment_ = std::move(entries);
}

void SimulatedDos::SetCommandTail(std::string tail) { command_tail_ = std::move(tail); }

void SimulatedDos::SetLargestMemoryBlock(std::uint32_t paragraphs) { largest_block_ = paragraphs; }

void SimulatedDos::SetTextMemoryBudget(std::size_t bytes) { text_budget_ = bytes; }

void SimulatedDos::SetTextCountLimit(std::size_t texts) { text_count_limit_ = texts; }

void SimulatedDos::SetConsoleInput(std::string bytes) {
  console_input_ = std::move(bytes);
  console_input_read_ = 0;
}

void SimulatedDos::SetInterpreter(Interpreter interpreter) {
  interpreter_ = std::move(interpreter);
}

void SimulatedDos::SetCallObserver(CallObserver observer) {
  call_observer_ = std::move(observer);
}

void SimulatedDos::LockElsewhere(std::string_view path) {
  std::shared_ptr<Node> entry = LocateForTest(path).Entry();
  if (!entry) throw std::invalid_argument("no such simulated file: " + std::string(path));
  locked_elsewhere_.push_back(entry);
}

void SimulatedDos::InstallCommandInterpreter(std::string_view path) {
  AddFile(path, "MZ");
  std::string entry = "COMSPEC=" + std::string(path);
  for (std::string& existing : environment_) {
    if (existing.starts_with("COMSPEC=")) {
      existing = entry;
      return;
    }
  }
  environment_.push_back(entry);
}

void SimulatedDos::PlanFault(std::size_t nth_call, DosFault fault) {
  faults_.push_back({std::nullopt, nth_call, fault});
}

void SimulatedDos::PlanFault(DosService service, std::size_t nth_call, DosFault fault) {
  faults_.push_back({service, nth_call, fault});
}

// --- Inspecting.

Location SimulatedDos::LocateForTest(std::string_view path) {
  Location location;
  if (disks_.Locate(path, location, true) != LocateError::kNone) {
    throw std::invalid_argument("simulated path not usable: " + std::string(path));
  }
  return location;
}

bool SimulatedDos::Exists(std::string_view path) {
  Location location;
  if (disks_.Locate(path, location, true) != LocateError::kNone) return false;
  return location.name.empty() || location.Entry() != nullptr;
}

std::optional<std::string> SimulatedDos::FileBytes(std::string_view path) {
  Location location;
  if (disks_.Locate(path, location, true) != LocateError::kNone) return std::nullopt;
  std::shared_ptr<Node> entry = location.Entry();
  if (!entry || entry->IsDirectory()) return std::nullopt;
  return entry->bytes;
}

std::optional<std::uint8_t> SimulatedDos::Attributes(std::string_view path) {
  Location location;
  if (disks_.Locate(path, location, true) != LocateError::kNone) return std::nullopt;
  std::shared_ptr<Node> entry = location.Entry();
  if (!entry) return std::nullopt;
  return entry->attributes;
}

std::vector<std::string> SimulatedDos::ListDirectory(std::string_view path) {
  Location location = LocateForTest(path);
  std::shared_ptr<Node> directory = location.directory;
  if (!location.name.empty()) {
    directory = location.Entry();
    if (!directory || !directory->IsDirectory()) {
      throw std::invalid_argument("no such simulated directory: " + std::string(path));
    }
  }
  std::vector<std::string> names;
  for (const auto& entry : directory->slots) {
    if (entry) names.push_back(entry->name);
  }
  return names;
}

bool SimulatedDos::HoldsLock(std::string_view path) {
  Location location;
  if (disks_.Locate(path, location, true) != LocateError::kNone) return false;
  std::shared_ptr<Node> entry = location.Entry();
  return entry && std::find(locks_held_.begin(), locks_held_.end(), entry) != locks_held_.end();
}

std::size_t SimulatedDos::CallCount(DosService service) const {
  return service_calls_[static_cast<std::size_t>(service)];
}

std::size_t SimulatedDos::OpenHandleCount() const {
  std::size_t open = 0;
  for (const auto& handle : handles_) open += handle.has_value();
  return open;
}

void SimulatedDos::NoteCallPlace(ProgramPlace place) {
  if (calls_.empty()) throw std::logic_error("a place named before any call");
  if (call_places_.back()) {
    throw std::logic_error("a second place named for " + calls_.back().Describe() + ": " +
                           std::to_string(static_cast<std::uint32_t>(place)) + " after " +
                           std::to_string(static_cast<std::uint32_t>(*call_places_.back())));
  }
  call_places_.back() = place;
}

// --- The fault plan and the outcome of a call.

std::optional<DosFault> SimulatedDos::BeginCall(DosService service, std::string subject) {
  calls_.push_back({service, std::move(subject)});
  call_places_.emplace_back();
  std::size_t& of_service = service_calls_[static_cast<std::size_t>(service)];
  ++of_service;
  if (call_observer_) call_observer_(*this, calls_.back());
  // Text memory is the program's own business, not a DOS service.
  if (service != DosService::kClaimTextMemory) critical_ = {};
  for (const PlannedFault& planned : faults_) {
    bool hit = planned.service ? (*planned.service == service && planned.nth_call == of_service)
                               : planned.nth_call == calls_.size();
    if (hit) return planned.fault;
  }
  return std::nullopt;
}

DosStatus SimulatedDos::Fail(DosErrorCode extended, DosErrorCode dos2) {
  last_extended_ = extended;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  last_failure_ = (calls_.empty() ? std::string() : calls_.back().subject + " ") + "DOS error " +
                  kDigits[(extended >> 4) & 0xF] + kDigits[extended & 0xF] + "h";
  DosStatus status = DosStatus::Failure(dos2);
  status.extended = GetExtendedError();
  status.critical = critical_;
  status.account = last_failure_;
  return status;
}

DosStatus SimulatedDos::FailCritical(std::uint8_t code) {
  DosFault fault = DosFault::Critical(code);
  critical_ = {true, code};
  return Fail(fault.extended_code, fault.dos2_code);
}

DosStatus SimulatedDos::FailBy(const DosFault& fault, DosService service) {
  switch (fault.kind) {
    case DosFault::Kind::kDosError:
      return Fail(fault.extended_code, fault.dos2_code);
    case DosFault::Kind::kCritical:
      critical_ = {true, fault.critical_code};
      return Fail(fault.extended_code, fault.dos2_code);
    case DosFault::Kind::kShortWrite:
    case DosFault::Kind::kNoMemory:
    case DosFault::Kind::kNoRoom:
      break;
  }
  throw std::logic_error("the planned fault does not fit a call of " +
                         std::string(ServiceName(service)));
}

DosStatus SimulatedDos::FailLocate(LocateError error) {
  switch (error) {
    case LocateError::kInvalidDrive:
      return Fail(dos_code::kInvalidDrive);
    case LocateError::kDriveNotReady:
      return FailCritical(critical_code::kDriveNotReady);
    case LocateError::kPathNotFound:
    case LocateError::kNone:
      break;
  }
  return Fail(dos_code::kPathNotFound);
}

DosErrorCode SimulatedDos::GetExtendedError() {
  return version_.major < 3 ? dos_code::kInvalidFunction : last_extended_;
}

CriticalError SimulatedDos::TakeCriticalError() {
  CriticalError taken = critical_;
  critical_ = {};
  return taken;
}

MemoryAnswer SimulatedDos::ClaimTextMemory(std::size_t bytes) {
  if (std::optional<DosFault> fault =
          BeginCall(DosService::kClaimTextMemory, std::to_string(bytes))) {
    switch (fault->kind) {
      case DosFault::Kind::kNoRoom:
        return MemoryAnswer::kNoRoom;
      case DosFault::Kind::kNoMemory:
      case DosFault::Kind::kDosError:
        return MemoryAnswer::kNoMemory;
      case DosFault::Kind::kCritical:
      case DosFault::Kind::kShortWrite:
        throw std::logic_error("the planned fault does not fit a call of ClaimTextMemory");
    }
  }
  if (text_count_limit_ && texts_claimed_ >= *text_count_limit_) return MemoryAnswer::kNoRoom;
  if (text_budget_ && text_bytes_claimed_ + bytes > *text_budget_) return MemoryAnswer::kNoMemory;
  text_bytes_claimed_ += bytes;
  ++texts_claimed_;
  return MemoryAnswer::kGranted;
}

}  // namespace kestrion
