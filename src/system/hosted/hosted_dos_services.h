// The DOS services on a host that is not DOS: DOS's meaning of each service (its
// handle table, what it refuses, how a listing steps, the run's lock, the
// replacement of a file, the account of a failure) written once, over the small
// interface of host primitives (host_primitives.h) that posix/ and win32/
// implement.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/dos_services.h"
#include "system/hosted/dos_refusals.h"
#include "system/hosted/failure_account.h"
#include "system/hosted/host_primitives.h"

namespace kestrion {

class HostedDosServices : public DosServices {
 public:
  explicit HostedDosServices(std::unique_ptr<HostPrimitives> host);
  ~HostedDosServices() override;
  HostedDosServices(const HostedDosServices&) = delete;
  HostedDosServices& operator=(const HostedDosServices&) = delete;

  DosVersion GetVersion() override { return {5, 0}; }
  std::uint32_t LargestMemoryBlock() override { return host_->LargestMemoryBlock(); }
  MemoryAnswer ClaimTextMemory(std::size_t) override { return MemoryAnswer::kGranted; }

  void WriteString(std::string_view text) override;
  void WriteCharacter(std::uint8_t byte) override { host_->WriteCharacter(byte); }

  std::string GetCommandTail() override { return host_->GetCommandTail(); }
  std::optional<std::vector<std::string>> GetCommandArguments() override {
    return host_->GetCommandArguments();
  }
  std::vector<std::string> GetEnvironment() override { return host_->GetEnvironment(); }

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
  DosStatus FindFirstNamed(std::string_view pattern, FindArea& area) override;
  DosStatus FindNext(FindArea& area) override;
  DosStatus Delete(std::string_view path) override;
  DosStatus Execute(std::string_view program, std::string_view command_tail) override;
  InterpreterSyntax GetInterpreterSyntax() override { return host_->GetInterpreterSyntax(); }
  std::uint16_t GetChildReturnCode() override { return child_.return_code; }
  std::optional<std::uint32_t> GetChildExitCode() override { return child_.exit_code; }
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

  DosErrorCode GetExtendedError() override { return account_.last_error(); }
  CriticalError TakeCriticalError() override { return account_.TakeCriticalError(); }
  void WriteDisplay(std::string_view text) override { host_->WriteDisplay(text); }
  std::string DescribeLastFailure() override { return account_.DescribeLastFailure(); }
  std::string HostPathOf(std::string_view dos_path) override { return host_->HostPathOf(dos_path); }
  void WriteDiagnostic(std::string_view line) override { host_->WriteDiagnostic(line); }

 private:
  struct OpenFile {
    HostFile file = 0;
    bool replacement = false;  // a new file to take the place of dos_path's
    std::string dos_path;      // as it was opened, for diagnostics and the replacement
    std::string host_path;     // what it resolved to
  };

  // A service on a handle's file, for the account of its failure.
  void BeginService(FileHandle handle);
  void BeginService(std::string_view dos_path = {}) { account_.Begin(dos_path); }
  // The host path of the service under way, as a diagnostic shows it.
  std::string ShownHostPath() const;
  DosStatus Fail(DosErrorCode code, std::string reason = {});
  DosStatus Fail(const HostFault& fault);
  DosStatus Fail(const Refusal& refusal);
  // The entry the path names, noted for the account, refused when the act is
  // not DOS's to do with it.
  DosStatus LookUpFor(DosAct act, std::string_view path, HostEntry& entry);
  // Opens what the path names for the act, checked by the opened file against
  // the look at its name.
  DosStatus LookUpAndOpen(DosAct act, std::string_view path, OpenIntent intent,
                          FileHandle& handle);
  // 4Eh by DOS's templates on short names, or by whole host names.
  DosStatus BeginListing(std::string_view pattern, bool whole_names, FindArea& area);
  DosStatus StepListing(FindArea& area);
  OpenFile* Find(FileHandle handle);
  // The lowest free handle, now the file's: DOS gives them out from 5 on.
  FileHandle AddFile(OpenFile file);
  // A lock the run holds to its end: on the lock file of a file, or on the file
  // itself where it has none; and that file's identity as last found at its name.
  struct RunLock {
    HostFile lock = 0;
    std::string lock_identity;  // of the file the lock is on
    std::string file_identity;  // of the locked file; empty until it is found named
  };

  // The run's lock, tried once or waited for up to the host's lock wait.
  DosStatus TakeRunLock(FileHandle handle, std::string_view path, bool once, bool& still_named);
  // The run's lock on the lock file of the file the entry names, unless the run
  // holds it already (held gives it either way); held null where the host has
  // no lock file for it, or none is there and make is false.
  DosStatus LockTheLockFile(const HostEntry& entry, bool once, bool make, RunLock*& held,
                            bool& newly);
  // The run's lock on the open file, tried once or waited for up to the host's
  // lock wait.
  DosStatus WaitForLock(HostFile file, bool once, HostFile& lock);
  // The lock this run holds already on the open file's file, if any.
  RunLock* HeldLockOf(HostFile file);
  // Whether the path leads to a file, and to none that this run holds the lock of.
  bool NamesAnotherFile(std::string_view dos_path);

  std::unique_ptr<HostPrimitives> host_;
  FailureAccount account_;
  std::map<FileHandle, OpenFile> files_;
  ChildEnding child_;             // of the program Execute ran last
  std::vector<RunLock> locks_;  // the run's locks, held to the end
  std::map<std::string, std::string> set_aside_;  // an aside path: the path it had
};

}  // namespace kestrion
