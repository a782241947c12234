// A DOS in memory for the unit tests: drives with directory trees, files with
// attributes, a handle table, the devices CON and NUL, directory searches, a
// command interpreter that copies files, DOS 2 or DOS 3+ error reporting, disks
// of limited size and a fault plan that makes a chosen call fail.
//
// Rules worth knowing when writing a test:
// - Paths take "\" or "/", an optional drive letter, and are relative to the
//   drive's current directory unless they begin with a separator. Names are
//   stored as DOS stores them: in capitals, cut to 8.3.
// - A deleted entry frees its directory slot; a new entry takes the first free
//   slot, else goes at the end (so directory order is what DOS would give).
// - A failing service returns the service's own code in DosStatus (the DOS 2
//   code); GetExtendedError gives the extended code on DOS 3 and later, and
//   01h (no such function) on DOS 2, where the service does not exist.
// - Every call that can fail is counted and logged (see DosService), so a test
//   can run a clean case, read CallCount(), and replay it failing at call k.
//   The place the program names for a call (NoteCallPlace, right after the
//   call) is kept beside it; a second place for one call throws
//   std::logic_error, since it would mean a call between the two went unnamed.
// - The interpreter started by Execute works on the disks directly: its file
//   work is not counted, logged or faulted, and its failures are invisible.
// - Delete and SetAside take an ordinary file only (DOS's deletion sees no
//   other): a read-only, hidden or system file, a directory or a device is
//   refused with 05h, as on every host.
// - Handles 0 to 4 are the standard ones, which the program never uses here;
//   files get 5 to 19, after which opens fail with 04h. A failing Close (by the
//   fault plan) still frees its handle, as DOS does.
// - A replacement is a hidden file named KSTRNnnn.$$$ in the directory of the
//   file it replaces; committing it puts it in that file's slot under its name,
//   with its attributes (but hidden). RestoreReplacement takes, for a name
//   without a file, the hidden and system file (not read-only) under the name
//   that MakeDosReplacementName makes of it, when it holds a whole
//   configuration (as a test leaves it for a killed run), and gives it the
//   name with the archive bit alone. GetChildReturnCode gives 0 after a copy that
//   the built-in interpreter made, 1 after one it could not make.
// - A file set aside is renamed in its slot to a hidden ~KSnnnnn.OLD; PutBack
//   gives it its name back, without the hidden bit, and RemoveSetAside deletes
//   every such name in the directory. CheckProgram takes a .COM or .EXE file.
// - LockForRun fails with 21h on a file that LockElsewhere has locked, as if
//   another run held it for the whole wait; TryLockForRun does too, at once,
//   and is logged as LockForRun with " once" after its subject.
//   LockNameForRun, the lock taken by the name before the open, takes nothing
//   here (the lock is on the file itself): it can fail only by the fault plan.
//   CommitReplacement fails with 20h when the name leads to a file other than
//   the ones this run locked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/simulated_file_system.h"
#include "system/dos_services.h"

namespace kestrion {

// The counted services, for the fault plan and the call log.
enum class DosService {
  kOpen,
  kCreate,
  kGetDeviceInformation,
  kSetRawMode,
  kSeekFromStart,
  kRead,
  kWrite,
  kClose,
  kFindFirst,
  kFindNext,
  kDelete,
  kExecute,
  kClaimTextMemory,
  kLockForRun,
  kCreateReplacement,
  kCommitReplacement,
  kDiscardReplacement,
  kRestoreReplacement,
  kGetIdentity,
  kCheckProgram,
  kSetAside,
  kPutBack,
  kRemoveSetAside,
  kLockNameForRun,
};
inline constexpr std::size_t kDosServiceCount = 24;

std::string_view ServiceName(DosService service);

// How a planned call fails.
struct DosFault {
  enum class Kind { kDosError, kCritical, kShortWrite, kNoMemory, kNoRoom };
  Kind kind = Kind::kDosError;
  DosErrorCode extended_code = 0;  // what GetExtendedError gives on DOS 3 and later
  DosErrorCode dos2_code = 0;      // what the service itself returns
  std::uint8_t critical_code = 0;  // kCritical: the call-out ran with it
  std::size_t written = 0;         // kShortWrite: the bytes the write reports (and writes)

  // The same code on every version.
  static DosFault Error(DosErrorCode code) { return {Kind::kDosError, code, code, 0, 0}; }
  // Extended code 20h but 05h from the service itself, say, for a sharing violation.
  static DosFault Error(DosErrorCode extended, DosErrorCode dos2) {
    return {Kind::kDosError, extended, dos2, 0, 0};
  }
  // The call-out ran with the code and the call fails: the service returns the
  // matching DOS code (13h + code), the extended code is 53h (failed on critical).
  static DosFault Critical(std::uint8_t code) {
    return {Kind::kCritical, dos_code::kFailOnCritical, static_cast<DosErrorCode>(0x13 + code),
            code, 0};
  }
  // Write only: the first `bytes` bytes are written and reported; no failure.
  static DosFault ShortWrite(std::size_t bytes) { return {Kind::kShortWrite, 0, 0, 0, bytes}; }
  // ClaimTextMemory only. A DOS error planned for ClaimTextMemory means kNoMemory.
  static DosFault NoMemory() { return {Kind::kNoMemory, 0, 0, 0, 0}; }
  static DosFault NoRoom() { return {Kind::kNoRoom, 0, 0, 0, 0}; }
};

// One counted call: Open, Create, Delete, FindFirst, Execute and
// CreateReplacement give the path as passed; handle calls "#5" (Read and Write
// "#5 128", the byte count asked; LockForRun "#5 C:\X.CFG", and TryLockForRun,
// logged as LockForRun, "#5 C:\X.CFG once"); LockNameForRun "C:\X.CFG", with
// " once" after it when tried once;
// FindNext the searched directory; ClaimTextMemory the byte count.
struct DosCall {
  DosService service;
  std::string subject;

  std::string Describe() const;  // "Open C:\X.CFG"
  bool operator==(const DosCall&) const = default;
};

struct ExecutedCommand {
  std::string program;
  std::string tail;
  bool operator==(const ExecutedCommand&) const = default;
};

class SimulatedDos : public DosServices {
 public:
  // Runs in place of the child program; it may change the disks through the
  // test helpers or call RunBuiltInInterpreter.
  using Interpreter = std::function<void(SimulatedDos&, const ExecutedCommand&)>;
  // Sees each counted call as it begins, after it is logged and before it acts,
  // so that a test can record the state the call found.
  using CallObserver = std::function<void(SimulatedDos&, const DosCall&)>;

  SimulatedDos();

  // --- Setting up. Paths follow the rules above; a path on a drive that does
  // not exist throws std::invalid_argument.
  void AddDrive(char letter);
  void RemoveDrive(char letter);
  void SetDriveNotReady(char letter, bool not_ready = true);
  void SetDiskCapacity(char letter, std::uint64_t bytes);
  void SetCurrentDrive(char letter);
  void SetCurrentDirectory(std::string_view path);  // on the drive the path names
  void AddDirectory(std::string_view path);         // and the ones on the way
  // Creates the directories on the way; replaces an existing file in its slot.
  void AddFile(std::string_view path, std::string_view bytes, std::uint8_t attributes = 0);
  void SetAttributes(std::string_view path, std::uint8_t attributes);
  void SetVersion(int major, int minor);
  void SetEnvironment(std::vector<std::string> entries);
  void SetCommandTail(std::string tail);
  void SetLargestMemoryBlock(std::uint32_t paragraphs);
  void SetTextMemoryBudget(std::size_t bytes);  // over all claims together
  void SetTextCountLimit(std::size_t texts);    // claims granted before kNoRoom
  void SetConsoleInput(std::string bytes);      // what reads of CON give
  void SetInterpreter(Interpreter interpreter);
  void SetCallObserver(CallObserver observer);
  // Another run holds the lock of the file at the path (until the file is replaced).
  void LockElsewhere(std::string_view path);
  // What GetChildReturnCode gives next; an interpreter of a test may set it.
  void SetChildReturnCode(std::uint16_t code) { child_return_code_ = code; }
  // How the interpreter reads a command's paths; kcommand's unless a test says.
  void SetInterpreterSyntax(InterpreterSyntax syntax) { syntax_ = syntax; }
  // What NamesAreDosOwn answers; yes unless a test says.
  void SetNamesAreDosOwn(bool own) { names_are_dos_own_ = own; }
  // Puts a program file at the path and points COMSPEC at it.
  void InstallCommandInterpreter(std::string_view path = "C:\\COMMAND.COM");
  // The nth call (from 1) of all counted calls, or of one service, fails.
  void PlanFault(std::size_t nth_call, DosFault fault);
  void PlanFault(DosService service, std::size_t nth_call, DosFault fault);

  // --- Inspecting. These ignore a drive's not-ready flag.
  bool Exists(std::string_view path);  // a file or a directory
  std::optional<std::string> FileBytes(std::string_view path);
  std::optional<std::uint8_t> Attributes(std::string_view path);
  // Every entry, hidden ones and directories too, in directory order; throws
  // std::invalid_argument when the directory does not exist.
  std::vector<std::string> ListDirectory(std::string_view path);
  const std::string& ConsoleOutput() const { return console_output_; }  // 02h and 09h
  const std::string& DisplayOutput() const { return display_output_; }
  const std::string& DiagnosticOutput() const { return diagnostic_output_; }  // one line each
  const std::string& ConDeviceOutput() const { return con_output_; }  // writes to a CON handle
  std::size_t ConsoleInputLeft() const { return console_input_.size() - console_input_read_; }
  const std::vector<ExecutedCommand>& Executions() const { return executions_; }
  // Whether this run holds the lock of the file now at the path.
  bool HoldsLock(std::string_view path);
  std::size_t CallCount() const { return calls_.size(); }
  std::size_t CallCount(DosService service) const;
  const std::vector<DosCall>& Calls() const { return calls_; }
  // The place the program named for each call, in the order of Calls(); none
  // for a call it named no place for.
  const std::vector<std::optional<ProgramPlace>>& CallPlaces() const { return call_places_; }
  std::size_t OpenHandleCount() const;
  std::size_t TextMemoryClaimed() const { return text_bytes_claimed_; }

  // "/C copy SOURCE TARGET > nul", read by kcommand's own parser: a line it
  // refuses, or a copy that cannot be made, changes nothing. Copies one file (a
  // target directory receives the source's name). Its messages go to the
  // console unless redirected (to nul, or to a file).
  void RunBuiltInInterpreter(std::string_view command_tail);

  // --- DosServices.
  DosVersion GetVersion() override { return version_; }
  std::uint32_t LargestMemoryBlock() override { return largest_block_; }
  MemoryAnswer ClaimTextMemory(std::size_t bytes) override;
  void WriteString(std::string_view text) override { console_output_ += text; }
  void WriteCharacter(std::uint8_t byte) override { console_output_ += static_cast<char>(byte); }
  std::string GetCommandTail() override { return command_tail_; }
  std::vector<std::string> GetEnvironment() override { return environment_; }
  DosStatus Open(std::string_view path, AccessMode mode, FileHandle& handle) override;
  DosStatus Create(std::string_view path, FileHandle& handle) override;
  DosStatus GetDeviceInformation(FileHandle handle, std::uint16_t& info) override;
  DosStatus SetRawMode(FileHandle handle) override;
  DosStatus SeekFromStart(FileHandle handle, std::uint32_t offset) override;
  DosStatus Read(FileHandle handle, std::uint8_t* buffer, std::size_t size,
                 std::size_t& count) override;
  DosStatus Write(FileHandle handle, const std::uint8_t* data, std::size_t size,
                  std::size_t& count) override;
  DosStatus Close(FileHandle handle) override;
  DosStatus FindFirst(std::string_view pattern, FindArea& area) override;
  DosStatus FindNext(FindArea& area) override;
  // Its names are DOS's own, in capitals and cut to 8.3, unless a test says
  // otherwise so that the run searches for each installed file as elsewhere.
  bool NamesAreDosOwn() override { return names_are_dos_own_; }
  DosStatus Delete(std::string_view path) override;
  DosStatus Execute(std::string_view program, std::string_view command_tail) override;
  InterpreterSyntax GetInterpreterSyntax() override { return syntax_; }
  std::uint16_t GetChildReturnCode() override;
  DosStatus LockForRun(FileHandle handle, std::string_view path, bool& still_named) override;
  DosStatus TryLockForRun(FileHandle handle, std::string_view path, bool& still_named) override;
  DosStatus LockNameForRun(std::string_view path, bool once) override;
  DosStatus CreateReplacement(std::string_view path, FileHandle& handle) override;
  DosStatus CommitReplacement(FileHandle handle) override;
  DosStatus DiscardReplacement(FileHandle handle) override;
  DosStatus RestoreReplacement(std::string_view path, bool only_look, bool& restored) override;
  DosStatus GetIdentity(std::string_view path, std::string& identity) override;
  DosStatus CheckProgram(std::string_view program) override;
  DosStatus SetAside(std::string_view path, std::string& aside_path) override;
  DosStatus PutBack(std::string_view aside_path, std::string_view path) override;
  DosStatus RemoveSetAside(std::string_view directory) override;
  DosErrorCode GetExtendedError() override;
  CriticalError TakeCriticalError() override;
  void NoteCallPlace(ProgramPlace place) override;
  void WriteDisplay(std::string_view text) override { display_output_ += text; }
  // The subject of the call that failed last and its code: "C:\S\1.* DOS error 03h".
  std::string DescribeLastFailure() override { return last_failure_; }
  std::string HostPathOf(std::string_view) override { return ""; }
  void WriteDiagnostic(std::string_view line) override {
    diagnostic_output_ += std::string(line) + "\n";
  }

 private:
  struct OpenFile {
    simulation::DeviceKind device = simulation::DeviceKind::kNone;
    std::shared_ptr<simulation::Node> node;  // a file's node; kept even once deleted
    char drive_letter = 'C';
    bool readable = false;
    bool writable = false;  // create opens for both
    std::uint32_t position = 0;
    bool raw = false;
    bool written = false;
    // A replacement: the directory and the name of the file it is to replace.
    std::shared_ptr<simulation::Node> replaces_in;
    std::string replaces_name;
  };
  struct PlannedFault {
    std::optional<DosService> service;  // none: counted over all calls
    std::size_t nth_call;
    DosFault fault;
  };
  static constexpr FileHandle kFirstHandle = 5;
  static constexpr FileHandle kHandleLimit = 20;

  // Counts and logs the call, clears the critical outcome, and gives the fault
  // planned for it.
  std::optional<DosFault> BeginCall(DosService service, std::string subject);
  DosStatus Fail(DosErrorCode code) { return Fail(code, code); }
  DosStatus Fail(DosErrorCode extended, DosErrorCode dos2);
  DosStatus FailCritical(std::uint8_t code);
  DosStatus FailBy(const DosFault& fault, DosService service);
  DosStatus FailLocate(simulation::LocateError error);
  // Where an existing entry of the path stands, or the failure for a path that
  // names none.
  DosStatus LocateExistingEntry(std::string_view path, simulation::Location& location);
  DosStatus OpenDevice(simulation::DeviceKind device, bool readable, bool writable,
                       FileHandle& handle);
  DosStatus AddHandle(OpenFile file, FileHandle& handle);
  OpenFile* FindHandle(FileHandle handle);
  DosStatus SearchFrom(FindArea& area);
  // LockForRun and TryLockForRun, logged with the subject given.
  DosStatus TakeLock(FileHandle handle, std::string_view path, std::string subject,
                     bool& still_named);
  // Gives up a replacement's handle and takes its file off the disk.
  void RemoveReplacement(FileHandle handle);
  std::size_t WriteToFile(OpenFile& file, const std::uint8_t* data, std::size_t size);
  simulation::Location LocateForTest(std::string_view path);
  bool CopyFile(std::string_view source, std::string_view target);
  void WriteInterpreterOutput(std::string_view redirection, std::string_view text);

  simulation::FileSystem disks_;
  std::array<std::optional<OpenFile>, kHandleLimit> handles_;
  DosVersion version_{5, 0};
  std::uint32_t largest_block_ = 0xA000;
  std::vector<std::string> environment_;
  std::string command_tail_;
  std::optional<std::size_t> text_budget_;
  std::optional<std::size_t> text_count_limit_;
  std::size_t text_bytes_claimed_ = 0;
  std::size_t texts_claimed_ = 0;
  std::string console_input_;
  std::size_t console_input_read_ = 0;
  std::string console_output_;
  std::string display_output_;
  std::string diagnostic_output_;
  std::string last_failure_;
  std::string con_output_;
  Interpreter interpreter_;
  CallObserver call_observer_;
  std::vector<ExecutedCommand> executions_;
  std::uint16_t child_return_code_ = 0;
  InterpreterSyntax syntax_ = kKcommandSyntax;
  bool names_are_dos_own_ = true;
  std::vector<std::shared_ptr<simulation::Node>> locked_elsewhere_;
  std::vector<std::shared_ptr<simulation::Node>> locks_held_;
  unsigned replacements_made_ = 0;
  unsigned set_asides_made_ = 0;
  std::vector<PlannedFault> faults_;
  std::vector<DosCall> calls_;
  std::vector<std::optional<ProgramPlace>> call_places_;
  std::array<std::size_t, kDosServiceCount> service_calls_{};
  DosErrorCode last_extended_ = 0;
  CriticalError critical_;
};

}  // namespace kestrion
