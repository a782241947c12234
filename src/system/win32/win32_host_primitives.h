// The host primitives on Windows: DOS paths are Windows' own, held in UTF-8 and
// given to Windows in UTF-16; files by handle, checked against the look by
// their volume and number; listings by FindFirstFileW with each file's short
// name; the lock by LockFileEx; new files hidden beside the old one until they
// take its place.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "system/hosted/host_primitives.h"
#include "system/win32/win32_new_file.h"

namespace kestrion {

struct Win32HostSetup;

class Win32HostPrimitives final : public HostPrimitives {
 public:
  explicit Win32HostPrimitives(const Win32HostSetup& setup);
  ~Win32HostPrimitives() override;
  Win32HostPrimitives(const Win32HostPrimitives&) = delete;
  Win32HostPrimitives& operator=(const Win32HostPrimitives&) = delete;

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
  // ".old" is an old configuration's, which a replacement put aside (and,
  // failing twice, left there).
  std::string_view SetAsideEnding() const override { return ".set"; }

  HostFault CreateNewFile(const HostEntry& target, HostFile& file) override;
  HostFault PutNewFileInPlace(HostFile file) override;
  void DiscardNewFile(HostFile file) override;
  HostFault OpenLeftNewFile(const HostEntry& target, HostFile& file, HostFile& held,
                            bool& found) override;
  HostFault PutLeftNewFileInPlace(HostFile file, HostFile held, const HostEntry& target,
                                  bool& put) override;

  HostFault OpenLockFile(const HostEntry& target, bool make, HostFile& file,
                         bool& found) override;
  HostFault TryLock(HostFile file, bool& taken, HostFile& lock) override;
  void ReleaseLock(HostFile lock) override;
  int LockWaitMs() const override { return lock_wait_ms_; }
  void Pause(int milliseconds) override;

  HostFault CheckProgram(const HostEntry& program) override;
  HostFault Run(const HostEntry& program, std::string_view command_tail,
                ChildEnding& ending) override;
  InterpreterSyntax GetInterpreterSyntax() const override { return kCmdExeSyntax; }

  std::uint32_t LargestMemoryBlock() override;
  void WriteCharacter(std::uint8_t byte) override;
  std::string GetCommandTail() override;
  std::vector<std::string> GetCommandArguments() override;
  std::vector<std::string> GetEnvironment() override;
  void WriteDisplay(std::string_view text) override;
  void WriteDiagnostic(std::string_view line) override;

  std::string ReasonFor(DosErrorCode, std::string_view) const override { return ""; }
  // A DOS path is Windows' own: there is no other path to show.
  std::string ShownHostPath(std::string_view) const override { return ""; }
  std::string HostPathOf(std::string_view) override { return ""; }
  std::string_view ReadOnlyWords() const override;

 private:
  // The entry at a Windows path, by one look.
  HostFault Examine(std::string_view path, HostEntry& entry);

  std::wstring command_line_;
  HANDLE standard_output_ = INVALID_HANDLE_VALUE;
  HANDLE standard_error_ = INVALID_HANDLE_VALUE;
  int lock_wait_ms_ = 0;
  std::map<HANDLE, DWORD> saved_modes_;         // consoles in raw mode, by handle
  std::map<HANDLE, Win32NewFile> new_files_;    // new files to be put in place, by handle
  std::map<HANDLE, std::wstring> left_files_;   // killed runs' new files: where each goes
  std::map<std::string, DWORD> set_aside_attributes_;  // by aside path: what the file had
};

}  // namespace kestrion
