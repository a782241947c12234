// Host resources some tests need beyond plain directories: a pseudo terminal
// standing in for the controlling terminal, and a small file system of its own.
#pragma once

#include <string>

#include "support/posix_test_services.h"

namespace kestrion::testing {

// A pseudo terminal in raw mode, so that the bytes written to it arrive unchanged
// at the other side.
class TestTerminal {
 public:
  TestTerminal();
  ~TestTerminal();
  TestTerminal(const TestTerminal&) = delete;
  TestTerminal& operator=(const TestTerminal&) = delete;

  const std::string& path() const { return path_; }
  int terminal_fd() const { return terminal_; }
  // What has been written to the terminal so far.
  std::string TakeOutput();

 private:
  int controller_ = -1;
  int terminal_ = -1;  // kept open, so the terminal never hangs up between openings
  std::string path_;
};

// A tmpfs mounted on a fresh directory; mounted() is false when this host does
// not let the test mount one.
class SmallDisk {
 public:
  SmallDisk(const char* options, bool read_only = false);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& path() const { return dir_.path(); }
  const ScratchDirectory& directory() const { return dir_; }

 private:
  ScratchDirectory dir_;
  bool mounted_ = false;
};

}  // namespace kestrion::testing
