// The DOS services on a POSIX host.
#pragma once

#include <termios.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "system/dos_services.h"
#include "system/host_services.h"
#include "system/posix/posix_attributes.h"
#include "system/posix/posix_errors.h"
#include "system/posix/posix_new_file.h"
#include "system/posix/posix_directory_names.h"
#include "system/posix/posix_paths.h"

namespace kestrion {

// What the back end is made from: normally the process's own arguments and
// environment; tests give their own, and their own terminal and output.
struct PosixHostSetup {
  std::vector<std::string> arguments;      // the program's arguments after its name
  std::vector<std::string> environment;    // NAME=value entries, in order
  std::string terminal_path = "/dev/tty";  // CON and the display
  int standard_output = 1;
  int standard_error = 2;
  int lock_wait_ms = 60000;  // how long LockForRun waits for another run's lock
};

std::unique_ptr<DosServices> MakePosixDosServices(int argc, char** argv, char** envp);
std::unique_ptr<DosServices> MakePosixDosServices(PosixHostSetup setup);

// The largest memory block the limits leave, in paragraphs, at most 0xFFFF;
// RLIM_INFINITY means no limit.
std::uint32_t ParagraphsWithinLimits(unsigned long long address_space_limit,
                                     unsigned long long data_limit);

class PosixDosServices final : public HostServices {
 public:
  explicit PosixDosServices(PosixHostSetup setup);
  ~PosixDosServices() override;
  PosixDosServices(const PosixDosServices&) = delete;
  PosixDosServices& operator=(const PosixDosServices&) = delete;

  DosVersion GetVersion() override;
  std::uint32_t LargestMemoryBlock() override;
  MemoryAnswer ClaimTextMemory(std::size_t bytes) override;

  void WriteCharacter(std::uint8_t byte) override;

  std::string GetCommandTail() override;
  std::vector<std::string> GetEnvironment() override;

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
  DosStatus Delete(std::string_view path) override;
  DosStatus Execute(std::string_view program, std::string_view command_tail) override;
  InterpreterSyntax GetInterpreterSyntax() override { return kKcommandSyntax; }
  std::uint16_t GetChildReturnCode() override;
  DosStatus LockForRun(FileHandle handle, std::string_view path, bool& still_named) override;
  DosStatus CreateReplacement(std::string_view path, FileHandle& handle) override;
  DosStatus CommitReplacement(FileHandle handle) override;
  DosStatus DiscardReplacement(FileHandle handle) override;
  DosStatus GetIdentity(std::string_view path, std::string& identity) override;
  DosStatus CheckProgram(std::string_view program) override;
  DosStatus SetAside(std::string_view path, std::string& aside_path) override;
  DosStatus PutBack(std::string_view aside_path, std::string_view path) override;
  DosStatus RemoveSetAside(std::string_view directory) override;

  void WriteDisplay(std::string_view text) override;
  std::string HostPathOf(std::string_view dos_path) override;
  void WriteDiagnostic(std::string_view line) override;

 private:
  // A new file written to take another's place.
  struct Replacement {
    HostNewFile file;         // the new file being written
    std::string target_path;  // the file it replaces, links followed
  };
  struct OpenFile {
    std::optional<termios> saved_mode;  // set while the terminal is in raw mode
    std::optional<Replacement> replacement;
    std::string dos_path;   // as it was opened, for diagnostics
    std::string host_path;  // what it resolved to
  };

  using HostServices::BeginService;
  // A handle's service, on the file it was opened for.
  void BeginService(FileHandle handle);
  std::string ReasonFor(DosErrorCode code, std::string_view dos_path) const override;
  std::string ShownHostPath(std::string_view host_path) const override;
  DosStatus FailHost(int host_error, MissingEntry missing = MissingEntry::kFile);
  // With seen, the descriptor must lead to the file that the look-up saw.
  DosStatus OpenResolved(std::string_view dos_path, const HostPath& host, int flags,
                         FileHandle& handle, const HostAttributes* seen = nullptr);
  DosStatus StepListing(FindArea& area);
  // The path as an existing regular file, or the failure DOS would report for it.
  DosStatus ResolveRegularFile(std::string_view path, HostPath& host, HostAttributes& attributes);
  // The path as a file that DOS may delete (or set aside), or why not.
  DosStatus ResolveDeletableFile(std::string_view path, HostPath& host, HostAttributes& attributes);
  OpenFile* Find(FileHandle handle);
  // Whether the DOS path leads to a file, and to none that this run holds the lock of.
  bool NamesAnotherFile(std::string_view dos_path);

  PosixHostSetup setup_;
  HostPathResolver paths_;
  std::map<FileHandle, OpenFile> files_;  // keyed by the host descriptor
  std::uint16_t child_return_code_ = 0;
  std::vector<int> lock_descriptors_;  // the run's locks, held until the end
  std::map<std::string, std::string> set_aside_;  // hidden host path: the name it had
  KnownDirectoryNames known_names_;    // what listings may take without reading again
};

}  // namespace kestrion
