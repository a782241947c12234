// The host primitives on a POSIX host: DOS paths through the drive table and
// case-insensitive look-ups, DOS attributes by Samba's and Wine's convention,
// files by descriptor, listings with the names kept while the kernel says they
// hold, the lock by flock, new files without a name until they are in place.
#pragma once

#include <termios.h>

#include <map>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "system/hosted/host_primitives.h"
#include "system/posix/posix_dos_services.h"
#include "system/posix/posix_directory_names.h"
#include "system/posix/posix_new_file.h"
#include "system/posix/posix_paths.h"

namespace kestrion {

struct PosixHostSetup;

class PosixHostPrimitives final : public HostPrimitives {
 public:
  explicit PosixHostPrimitives(const PosixHostSetup& setup);
  ~PosixHostPrimitives() override;
  PosixHostPrimitives(const PosixHostPrimitives&) = delete;
  PosixHostPrimitives& operator=(const PosixHostPrimitives&) = delete;

  HostFault LookUp(std::string_view dos_path, HostEntry& entry) override;
  HostFault LookUpDirectory(std::string_view dos_directory, std::string& host_directory) override;
  HostFault LookUpListed(const std::string& host_directory, const ListedName& listed,
                         HostEntry& entry) override;
  HostFault ReadDirectory(const std::string& host_directory, std::string_view only_name,
                          std::vector<ListedName>& names) override;

  HostFault Open(const HostEntry& seen, OpenIntent intent, HostFile& file) override;
  HostFault Read(HostFile file, std::uint8_t* buffer, std::size_t size,
                 std::size_t& count) override;
  HostFault Write(HostFile file, const std::uint8_t* data, std::size_t size,
                  std::size_t& count) override;
  HostFault CutAtPosition(HostFile file) override;
  HostFault SeekFromStart(HostFile file, std::uint32_t offset) override;
  HostFault GetDeviceInformation(HostFile file, std::uint16_t& info) override;
  void EnterRawMode(HostFile file) override;
  HostFault Close(HostFile file) override;
  HostFault IdentityOfOpen(HostFile file, std::string& identity) override;

  HostFault Delete(const HostEntry& file) override;
  HostFault RenameAside(const HostEntry& file, const std::string& aside_name,
                        std::string& aside_path) override;
  HostFault RenameBack(const std::string& aside_path, const std::string& path) override;
  HostFault DeleteListed(const std::string& host_directory, const std::string& name) override;
  std::string JoinPath(std::string_view host_directory, std::string_view name) const override;
  std::string_view SetAsideEnding() const override { return ".old"; }

  HostFault CreateNewFile(const HostEntry& target, HostFile& file) override;
  HostFault PutNewFileInPlace(HostFile file) override;
  void DiscardNewFile(HostFile file) override;

  HostFault OpenLockFile(const HostEntry& target, bool make, HostFile& file,
                         bool& found) override;
  HostFault TryLock(HostFile file, bool& taken, HostFile& lock) override;
  void ReleaseLock(HostFile lock) override;
  int LockWaitMs() const override { return lock_wait_ms_; }
  void Pause(int milliseconds) override;

  HostFault CheckProgram(const HostEntry& program) override;
  HostFault Run(const HostEntry& program, std::string_view command_tail,
                ChildEnding& ending) override;
  InterpreterSyntax GetInterpreterSyntax() const override;

  std::uint32_t LargestMemoryBlock() override;
  void WriteCharacter(std::uint8_t byte) override;
  std::string GetCommandTail() override;
  std::vector<std::string> GetCommandArguments() override;
  std::vector<std::string> GetEnvironment() override { return environment_; }
  void WriteDisplay(std::string_view text) override;
  void WriteDiagnostic(std::string_view line) override;

  std::string ReasonFor(DosErrorCode code, std::string_view dos_path) const override;
  std::string ShownHostPath(std::string_view host_path) const override;
  std::string HostPathOf(std::string_view dos_path) override;
  std::string_view ReadOnlyWords() const override;

 private:
  std::vector<std::string> arguments_;
  std::vector<std::string> environment_;
  std::string terminal_path_;
  int standard_output_ = 1;
  int standard_error_ = 2;
  int lock_wait_ms_ = 0;
  HostPathResolver paths_;
  BuiltInInterpreter built_in_;
  std::map<int, termios> saved_modes_;     // terminals in raw mode, by descriptor
  // Descriptors that Open saw to be of plain files: what a descriptor is open
  // on never changes kind, so its device information needs no second look.
  std::set<int> plain_files_;
  // A new file to be put in place, and the path it replaces (links followed).
  struct NewFile {
    HostNewFile file;
    std::string target;
  };
  std::map<int, NewFile> new_files_;  // by descriptor
  KnownDirectoryNames known_names_;  // what listings may take without reading again
};

}  // namespace kestrion
