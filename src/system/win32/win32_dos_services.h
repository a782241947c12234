// The DOS services on Windows, through the Win32 API.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "system/dos_services.h"
#include "system/host_services.h"

namespace kestrion {

// What the back end is made from: normally the process's own command line and
// standard handles; tests give their own.
struct Win32HostSetup {
  std::wstring command_line;  // the whole line, the program's name first
  HANDLE standard_output = INVALID_HANDLE_VALUE;
  HANDLE standard_error = INVALID_HANDLE_VALUE;  // the display when there is no console
  int lock_wait_ms = 60000;  // how long LockForRun waits for another run's lock
};

std::unique_ptr<DosServices> MakeWin32DosServices();
std::unique_ptr<DosServices> MakeWin32DosServices(Win32HostSetup setup);

class Win32DosServices final : public HostServices {
 public:
  explicit Win32DosServices(Win32HostSetup setup);
  ~Win32DosServices() override;
  Win32DosServices(const Win32DosServices&) = delete;
  Win32DosServices& operator=(const Win32DosServices&) = delete;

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
  InterpreterSyntax GetInterpreterSyntax() override { return kCmdExeSyntax; }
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
    std::wstring new_path;     // the hidden file being written
    std::wstring target_path;  // the file it replaces, links followed, or the name as written
  };
  struct OpenFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD type = FILE_TYPE_UNKNOWN;
    std::optional<DWORD> saved_console_mode;  // set while a console is in raw mode
    std::optional<Replacement> replacement;
    std::string path;  // as it was opened, for diagnostics
  };

  // The path a handle's file was opened by, for the account of a failure.
  std::string SubjectOf(FileHandle handle);
  DosStatus FailWindows(DWORD windows_error);
  DosStatus FailLastError();
  // The path as a file that DOS may delete (or set aside), with its attributes,
  // or why not.
  DosStatus ResolveDeletableFile(std::string_view path, std::wstring& wide, DWORD& attributes);
  DosStatus OpenWide(const std::wstring& path, DWORD access, DWORD disposition,
                     FileHandle& handle);
  DosStatus StepListing(FindArea& area);
  OpenFile* Find(FileHandle handle);
  // Whether the path leads to a file, and to none that this run holds the lock of.
  bool NamesAnotherFile(std::string_view path);
  // The lowest free handle number, now given to the file.
  FileHandle AddFile(OpenFile file);

  Win32HostSetup setup_;
  std::map<FileHandle, OpenFile> files_;
  std::uint16_t child_return_code_ = 0;  // of the program Execute ran last
  std::vector<HANDLE> locks_;  // the run's locks, each on a handle of its own, held to the end
  // A set-aside file: its hidden path, the path it had, and its attributes then.
  struct SetAsideFile {
    std::wstring aside_path;
    std::wstring path;
    DWORD attributes = 0;
  };
  std::map<std::string, SetAsideFile> set_aside_;  // by the aside path SetAside gave
};

}  // namespace kestrion
