// Reading lines from a file over any bytes, with the system handing back the
// file in blocks of any size: the lines must be those that the line rules give
// for the bytes, whatever the split.
//
// Input: one byte giving how many block sizes follow (0 to 15), the sizes (1 to
// 128 each, used in turn for every read after the first), then the file.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "run/channels/text_channels.h"
#include "support/simulated_dos.h"

namespace kestrion {
namespace {

// The system as the simulated DOS gives it, except that reads after the first
// give at most the next of the chosen sizes. A read that gives 0 bytes means
// the end of the file, so no size is 0.
class ChoppedReads : public DosServices {
 public:
  ChoppedReads(SimulatedDos& dos, std::vector<std::size_t> sizes)
      : dos_(dos), sizes_(std::move(sizes)) {}

  std::size_t reads() const { return reads_; }
  bool first_read_was_a_block() const { return first_read_was_a_block_; }

  DosVersion GetVersion() override { return dos_.GetVersion(); }
  std::uint32_t LargestMemoryBlock() override { return dos_.LargestMemoryBlock(); }
  MemoryAnswer ClaimTextMemory(std::size_t bytes) override { return dos_.ClaimTextMemory(bytes); }
  void WriteString(std::string_view text) override { dos_.WriteString(text); }
  void WriteCharacter(std::uint8_t byte) override { dos_.WriteCharacter(byte); }
  std::string GetCommandTail() override { return dos_.GetCommandTail(); }
  std::vector<std::string> GetEnvironment() override { return dos_.GetEnvironment(); }
  DosStatus Open(std::string_view path, AccessMode mode, FileHandle& handle) override {
    return dos_.Open(path, mode, handle);
  }
  DosStatus Create(std::string_view path, FileHandle& handle) override {
    return dos_.Create(path, handle);
  }
  DosStatus GetDeviceInformation(FileHandle handle, std::uint16_t& info) override {
    return dos_.GetDeviceInformation(handle, info);
  }
  DosStatus SetRawMode(FileHandle handle) override { return dos_.SetRawMode(handle); }
  DosStatus SeekFromStart(FileHandle handle, std::uint32_t offset) override {
    return dos_.SeekFromStart(handle, offset);
  }
  DosStatus Read(FileHandle handle, std::uint8_t* buffer, std::size_t size,
                 std::size_t& count) override {
    if (reads_++ == 0) {
      first_read_was_a_block_ = size == kBlockSize;
    } else if (!sizes_.empty()) {
      size = std::min(size, sizes_[(reads_ - 2) % sizes_.size()]);
    }
    return dos_.Read(handle, buffer, size, count);
  }
  DosStatus Write(FileHandle handle, const std::uint8_t* data, std::size_t size,
                  std::size_t& count) override {
    return dos_.Write(handle, data, size, count);
  }
  DosStatus Close(FileHandle handle) override { return dos_.Close(handle); }
  DosStatus FindFirst(std::string_view pattern, FindArea& area) override {
    return dos_.FindFirst(pattern, area);
  }
  DosStatus FindNext(FindArea& area) override { return dos_.FindNext(area); }
  DosStatus Delete(std::string_view path) override { return dos_.Delete(path); }
  DosStatus Execute(std::string_view program, std::string_view command_tail) override {
    return dos_.Execute(program, command_tail);
  }
  InterpreterSyntax GetInterpreterSyntax() override { return dos_.GetInterpreterSyntax(); }
  std::uint16_t GetChildReturnCode() override { return dos_.GetChildReturnCode(); }
  DosStatus LockForRun(FileHandle handle, std::string_view path, bool& still_named) override {
    return dos_.LockForRun(handle, path, still_named);
  }
  DosStatus TryLockForRun(FileHandle handle, std::string_view path, bool& still_named) override {
    return dos_.TryLockForRun(handle, path, still_named);
  }
  DosStatus CreateReplacement(std::string_view path, FileHandle& handle) override {
    return dos_.CreateReplacement(path, handle);
  }
  DosStatus CommitReplacement(FileHandle handle) override {
    return dos_.CommitReplacement(handle);
  }
  DosStatus DiscardReplacement(FileHandle handle) override {
    return dos_.DiscardReplacement(handle);
  }
  DosStatus RestoreReplacement(std::string_view path, bool only_look, bool& restored) override {
    return dos_.RestoreReplacement(path, only_look, restored);
  }
  DosStatus GetIdentity(std::string_view path, std::string& identity) override {
    return dos_.GetIdentity(path, identity);
  }
  DosStatus CheckProgram(std::string_view program) override { return dos_.CheckProgram(program); }
  DosStatus SetAside(std::string_view path, std::string& aside_path) override {
    return dos_.SetAside(path, aside_path);
  }
  DosStatus PutBack(std::string_view aside_path, std::string_view path) override {
    return dos_.PutBack(aside_path, path);
  }
  DosStatus RemoveSetAside(std::string_view directory) override {
    return dos_.RemoveSetAside(directory);
  }
  DosErrorCode GetExtendedError() override { return dos_.GetExtendedError(); }
  CriticalError TakeCriticalError() override { return dos_.TakeCriticalError(); }
  void WriteDisplay(std::string_view text) override { dos_.WriteDisplay(text); }
  std::string DescribeLastFailure() override { return dos_.DescribeLastFailure(); }
  std::string HostPathOf(std::string_view path) override { return dos_.HostPathOf(path); }
  void WriteDiagnostic(std::string_view line) override { dos_.WriteDiagnostic(line); }

 private:
  SimulatedDos& dos_;
  std::vector<std::size_t> sizes_;
  std::size_t reads_ = 0;
  bool first_read_was_a_block_ = false;
};

// The lines the rules give: a line ends at CR or at LF, and an LF right after
// the CR belongs to the line end; a UTF-8 byte order mark at the start is
// skipped; 0x1A or the end of the bytes ends the data; a line over 32,750 bytes
// is error 15.
struct Reference {
  std::vector<std::string> lines;
  bool too_long = false;
};

Reference ReferenceLines(const std::string& bytes) {
  Reference reference;
  std::size_t end = bytes.find('\x1A');
  if (end == std::string::npos) end = bytes.size();
  std::size_t start = bytes.starts_with("\xEF\xBB\xBF") && end >= 3 ? 3 : 0;
  while (start < end) {
    std::size_t cr = bytes.find_first_of("\r\n", start);
    std::size_t line_end = cr == std::string::npos || cr >= end ? end : cr;
    if (line_end - start > kTextLimit) {
      reference.too_long = true;
      return reference;
    }
    reference.lines.push_back(bytes.substr(start, line_end - start));
    start = line_end;
    if (start < end) {
      ++start;  // the CR or the LF
      if (bytes[start - 1] == '\r' && start < end && bytes[start] == '\n') ++start;
    }
  }
  return reference;
}

[[noreturn]] void Mismatch(const char* what) {
  std::fprintf(stderr, "line reading mismatch: %s\n", what);
  std::abort();
}

}  // namespace
}  // namespace kestrion

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrion;
  FuzzedDataProvider input(data, size);
  std::vector<std::size_t> sizes(input.ConsumeIntegralInRange<std::size_t>(0, 15));
  for (std::size_t& block : sizes) block = input.ConsumeIntegralInRange<std::size_t>(1, kBlockSize);
  std::string bytes = input.ConsumeRemainingBytesAsString();

  SimulatedDos simulated;
  simulated.AddFile("C:\\IN.TXT", bytes);
  ChoppedReads dos(simulated, sizes);
  ChannelTable channels;
  OpenChannel(dos, channels, "C:\\IN.TXT", Direction::kInput, 2);
  if (dos.reads() != 1 || !dos.first_read_was_a_block()) {
    Mismatch("the open did not read the first block");
  }

  Reference expected = ReferenceLines(bytes);
  std::vector<std::string> lines;
  ErrorNumber raised = 0;
  try {
    while (!AtEndOfData(dos, channels, 2)) lines.push_back(ReadLine(dos, channels, 2));
  } catch (const RaisedError& error) {
    raised = error.number;
  }
  if (expected.too_long) {
    if (raised != error_number::kTextTooLong) Mismatch("an overlong line was not error 15");
  } else {
    if (raised != 0) Mismatch("reading raised an error");
    if (lines != expected.lines) Mismatch("the lines differ");
    // Past the end of the data a line cannot be read.
    try {
      ReadLine(dos, channels, 2);
      Mismatch("a line was read past the end");
    } catch (const RaisedError& error) {
      if (error.number != error_number::kInputPastEnd) Mismatch("past the end was not error 62");
    }
  }
  CloseChannel(dos, channels, 2);
  if (simulated.OpenHandleCount() != 0) Mismatch("a handle was left open");
  return 0;
}
