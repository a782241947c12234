// What the tests of the Windows back end share: a scratch directory, paths into
// it in Windows' form, and a back end whose standard output and standard error
// are files there.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "programs/program_runner.h"
#include "system/win32/win32_dos_services.h"

namespace kestrion::testing {

// A file that a back end's standard output or standard error is caught in:
// made anew, inheritable (the interpreter it starts writes there too), and
// open to reading meanwhile.
HANDLE CreateCapture(const std::filesystem::path& path);

class Win32Fixture : public ::testing::Test {
 protected:
  Win32Fixture();
  ~Win32Fixture() override;

  // The path of a name inside the scratch directory ("A/B" for a nested one).
  std::string PathOf(std::string_view relative) const;
  // How long the tests' back ends wait for a lock held elsewhere.
  static constexpr int kLockWaitMs = 300;

  // A back end with the given command line.
  std::unique_ptr<DosServices> MakeServices(const std::wstring& command_line = L"kestrn.exe",
                                            int lock_wait_ms = kLockWaitMs);
  // What the back end wrote to standard output and standard error so far.
  std::string StandardOutput() const;
  std::string StandardError() const;

  std::string ReadAll(FileHandle handle);
  std::size_t WriteBytes(FileHandle handle, std::string_view bytes);

  ScratchDirectory disk;
  std::unique_ptr<DosServices> dos;

 private:
  HANDLE output_ = INVALID_HANDLE_VALUE;
  HANDLE error_ = INVALID_HANDLE_VALUE;
};

}  // namespace kestrion::testing
