// What a sysop is told of the service that failed last: the DOS path it worked
// on, the host path that became, and the reason in the host's words; and what
// DOS itself keeps of it, the extended code (59h) and the critical-error
// call-out's outcome.
#pragma once

#include <string>
#include <string_view>

#include "system/dos_services.h"

namespace kestrion {

class FailureAccount {
 public:
  // A new service begins: its call-out has not run, nothing has failed yet.
  void Begin(std::string_view dos_path);
  void NoteHostPath(std::string_view host_path) { current_.host_path = std::string(host_path); }
  const std::string& dos_path() const { return current_.dos_path; }
  // The service fails: with the critical-error call-out's code when a device
  // failed. host_path is as a diagnostic shows it.
  DosStatus Fail(DosErrorCode code, std::string reason, std::string shown_host_path);
  DosStatus FailCritical(DosErrorCode code, std::uint8_t critical_code, std::string reason,
                         std::string shown_host_path);

  DosErrorCode last_error() const { return last_error_; }
  CriticalError TakeCriticalError();
  // "DOS path (host path): reason"; the parts that are known.
  std::string DescribeLastFailure() const;
  const std::string& host_path() const { return current_.host_path; }

 private:
  struct Account {
    std::string dos_path;
    std::string host_path;
    std::string reason;
  };

  DosErrorCode last_error_ = 0;
  CriticalError critical_;
  Account current_;
  Account last_failure_;
};

}  // namespace kestrion
