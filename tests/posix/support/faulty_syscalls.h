// A table of system calls for the host tests: every call is counted and logged
// ("open /x/KESTRN.CFG", "write fd 5"), and the call planned fails with the
// errno planned, as a failing disk or a signal would make it fail.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "system/posix/posix_syscalls.h"

namespace kestrion::testing {

struct SyscallFault {
  std::size_t nth_call = 0;  // from 1; 0 fails nothing
  int error = 0;
  // When set, runs just before the planned call, which then does not fail: a
  // change made by someone else at that moment.
  void (*before_call)() = nullptr;
  // A second call that fails with the same errno, from 1; 0 fails no other.
  std::size_t and_nth_call = 0;
  // With before_call: the change is made again before every later call logged
  // exactly so (someone who keeps changing a name).
  std::string again_before = {};
};

// Puts the counting table in force while it lives; one at a time.
class FaultySyscalls {
 public:
  explicit FaultySyscalls(SyscallFault fault = {});
  ~FaultySyscalls();
  FaultySyscalls(const FaultySyscalls&) = delete;
  FaultySyscalls& operator=(const FaultySyscalls&) = delete;

  const std::vector<std::string>& Log() const;

 private:
  ScopedHostSyscalls scope_;
};

// The calls a signal can interrupt, which the code must then make again.
bool CanBeInterrupted(const std::string& logged_call);

}  // namespace kestrion::testing
