// The DOS services on DOS itself, through int 21h.
#pragma once

#include <string>
#include <vector>

#include "system/dos/dos_calls.h"
#include "system/dos_services.h"

namespace kestrion {

// Room for COMMAND.COM to run one copy: its own code, its environment and a
// copy buffer (64 KB).
inline constexpr std::uint32_t kChildParagraphs = 0x1000;

// The largest DOS path, with its NUL.
inline constexpr std::size_t kLongestDosPath = 128;

// What the start-up check must find: the program's own block, code, data, heap
// and stack, and room for the interpreter beside it. Without that room the copy
// would fail only after the installed screen is deleted.
std::uint32_t ParagraphsToRun();

class Int21DosServices final : public DosServices {
 public:
  Int21DosServices();

  DosVersion GetVersion() override;
  std::uint32_t LargestMemoryBlock() override;
  MemoryAnswer ClaimTextMemory(std::size_t bytes) override;

  void WriteString(std::string_view text) override;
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
  InterpreterSyntax GetInterpreterSyntax() override { return kCommandComSyntax; }
  std::uint16_t GetChildReturnCode() override;
  DosStatus LockForRun(FileHandle handle, std::string_view path, bool& still_named) override;
  // Never waits: there is nothing to wait for.
  DosStatus TryLockForRun(FileHandle handle, std::string_view path, bool& still_named) override {
    return LockForRun(handle, path, still_named);
  }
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

  void WriteDisplay(std::string_view text) override;
  // The DOS console stays exact: DOS has no second channel for a sysop's
  // diagnostic, and its paths are the DOS paths already.
  std::string DescribeLastFailure() override { return ""; }
  std::string HostPathOf(std::string_view) override { return ""; }
  void WriteDiagnostic(std::string_view) override {}

 private:
  // A new file written to take another's place.
  struct Replacement {
    FileHandle handle = -1;
    std::string new_path;     // the hidden file made beside it
    std::string target_path;  // the file it replaces, as the program named it
    bool replaces_a_file = false;
    std::uint8_t attributes = 0;  // the old file's, for the new one
  };

  void BeginService();
  // A failure the back end finds itself, and one DOS reported.
  DosStatus Fail(DosErrorCode code);
  DosStatus WithCriticalError(DosStatus status);
  DosStatus Failed(DosErrorCode code);
  // The interrupt, and the failure DOS reported by the carry flag.
  DosStatus Call(DosRegisters& registers);
  // A read (3Fh) or write (40h) of the bytes at a near address.
  DosStatus Transfer(std::uint32_t function, FileHandle handle, std::uint32_t address,
                     std::size_t size, std::size_t& count);
  Replacement* FindReplacement(FileHandle handle);
  // The path of the replacement of the file at path; and what a run left under
  // such a path removed (failing with 50h for a file that no run made).
  DosStatus ReplacementPath(std::string_view path, char* replacement);
  DosStatus RemoveLeftReplacement(const char* path);
  DosStatus StepListing(FindArea& area, DosStatus found);
  // 43h: a file's attributes read (00h) or set (01h); 56h.
  DosStatus Attributes(std::uint32_t function, const char* path, std::uint8_t& attributes);
  DosStatus Rename(const char* from, const char* to);
  // 1Ah, unless the area is DOS's transfer area already: mostly it is, and
  // then no call is made to find that out.
  inline void UseTransferArea(const std::uint8_t* area);
  [[gnu::noinline]] void SetTransferArea(const std::uint8_t* area);
  // 4Fh.
  DosStatus SearchNext();
  // The path (kLongestDosPath bytes at most) in DOS's one spelling: 60h's, or
  // the path in capitals where there is no 60h (DOS 2) or it refuses the path.
  void OneSpelling(const char* path, char* spelled);

  DosVersion version_;
  DosErrorCode last_error_ = 0;
  std::uint16_t child_return_code_ = 0;
  std::vector<Replacement> replacements_;
  unsigned set_asides_made_ = 0;
  // DOS's transfer area as last set; none known before the first 1Ah and
  // after an EXEC, whose child has its own.
  std::uint32_t transfer_area_ = 0xFFFFFFFF;
};

}  // namespace kestrion
