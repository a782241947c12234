// A fake of what start.S gives the int 21h back end (kestrion_int21,
// kestrion_exec, kestrion_peek, the data segment and the critical-error
// variables), for the back end built for the host: DOS 5 on one drive C: held
// in memory, files with their attributes, a COMMAND.COM that copies, and the
// n-th call that can fail failed with a chosen DOS error.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "system/dos/dos_calls.h"

namespace kestrion::seam {

inline constexpr std::uint8_t kReadOnly = 0x01;
inline constexpr std::uint8_t kHidden = 0x02;
inline constexpr std::uint8_t kSystem = 0x04;
inline constexpr std::uint8_t kDirectory = 0x10;
inline constexpr std::uint8_t kArchive = 0x20;

struct FakeFile {
  std::string bytes;
  std::uint8_t attributes = kArchive;
};

// One call the back end made: the function (AH, or "4B" for EXEC), and the path
// or handle it named.
struct FakeCall {
  std::string function;
  std::string what;
};

class FakeDos {
 public:
  // Installs itself as the DOS the back end calls, until it is destroyed.
  FakeDos();
  ~FakeDos();
  FakeDos(const FakeDos&) = delete;
  FakeDos& operator=(const FakeDos&) = delete;

  // Paths as DOS spells them in full: "C:\SETS\1.ANS"; a directory has no file.
  void MakeDirectory(const std::string& path);
  void MakeFile(const std::string& path, const std::string& bytes,
                std::uint8_t attributes = kArchive);
  // The whole disk, one line per entry in the order of the paths: the path, the
  // attributes in hexadecimal, and a file's bytes in C notation.
  std::string Listing() const;

  // What KESTRN was started with: the command tail and the environment.
  void SetCommandTail(const std::string& tail);
  void SetEnvironment(const std::vector<std::string>& entries);
  void SetVersion(std::uint8_t major, std::uint8_t minor);

  // The calls that can fail, counted from 1 (EXEC among them): the n-th fails
  // with the code, and nothing is done.
  void FailCall(unsigned number, std::uint16_t code);
  // The n-th such call meets a critical error of the code (0: the disk is
  // write-protected, 2: the drive is not ready), which the handler answers
  // "fail", as on DOS 3.1 and later: the call fails with 53h, nothing done.
  void FailCallCritically(unsigned number, std::uint8_t critical_code);
  unsigned CallsMade() const { return calls_made_; }
  const std::vector<FakeCall>& Calls() const { return calls_; }
  // Every int 21h and EXEC the back end made, those that cannot fail too
  // (1Ah, 30h, 4Ah, 4Dh, 59h, 60h, the console's 02h and 09h).
  const std::vector<FakeCall>& EveryCall() const { return every_call_; }
  // What the run wrote through 02h and 09h.
  const std::string& Console() const { return console_; }
  // The command tails EXEC was given, each from its length byte to its CR.
  const std::vector<std::string>& Tails() const { return tails_; }
  // Where the back end did what no DOS would let it do; empty when nothing.
  const std::vector<std::string>& Misuses() const { return misuses_; }

  // The entry points, for the extern "C" functions of the fake.
  void Interrupt(DosRegisters& registers);
  std::uint32_t Execute(const char* program, const void* parameter_block);
  std::uint8_t Peek(std::uint32_t segment, std::uint32_t offset) const;

 private:
  struct OpenFile {
    std::shared_ptr<FakeFile> file;
    std::uint32_t position = 0;
    bool writable = false;
  };
  struct Search {
    std::vector<std::pair<std::string, std::shared_ptr<FakeFile>>> found;
    std::size_t next = 0;
  };

  // The full path, or the DOS error that the name gives.
  std::uint16_t FullPath(const std::string& path, std::string& full) const;
  bool DirectoryExists(const std::string& full) const;
  std::uint16_t ParentOf(const std::string& full) const;
  void FillFound(std::uint8_t* area);
  std::uint16_t Run(DosRegisters& registers);
  std::uint16_t CreateFile(const std::string& path, std::uint8_t attributes, bool only_new,
                           std::uint16_t& handle);
  std::uint16_t OpenPath(const std::string& path, std::uint8_t mode, std::uint16_t& handle);
  // What COMMAND.COM does with "/C copy SOURCE TARGET": 0, or 1 when it cannot.
  std::uint16_t Interpret(const std::string& command);
  bool CountCall(const std::string& function, const std::string& what, std::uint16_t& code);

  std::map<std::string, std::shared_ptr<FakeFile>> files_;
  std::map<std::string, bool> directories_;
  std::map<std::uint16_t, OpenFile> handles_;
  std::map<std::uint32_t, Search> searches_;
  std::uint32_t next_search_ = 1;
  std::uint8_t* transfer_area_ = nullptr;
  std::uint8_t major_ = 5;
  std::uint8_t minor_ = 0;
  std::uint16_t last_error_ = 0;
  std::uint16_t child_code_ = 0;
  std::uint8_t psp_[256] = {};
  std::string environment_;
  unsigned calls_made_ = 0;
  unsigned fail_at_ = 0;
  std::uint16_t fail_code_ = 0;
  unsigned critical_at_ = 0;
  std::uint8_t critical_code_ = 0;
  std::vector<FakeCall> calls_;
  std::vector<FakeCall> every_call_;
  std::string console_;
  std::vector<std::string> tails_;
  mutable std::vector<std::string> misuses_;
};

}  // namespace kestrion::seam
