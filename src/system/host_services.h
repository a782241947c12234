// What every host back end keeps of its services alike: the bookkeeping of the
// service under way (the critical-error outcome, the code GetExtendedError
// gives, the account of a failure for the diagnostics) and the services built
// on the others. Each back end adds its own calls and how it words a reason.
#pragma once

#include <string>
#include <string_view>

#include "system/dos_services.h"

namespace kestrion {

class HostServices : public DosServices {
 public:
  // 09h is 02h, byte by byte.
  void WriteString(std::string_view text) override;
  DosErrorCode GetExtendedError() override { return last_error_; }
  CriticalError TakeCriticalError() override;
  // "DOS path (host path): reason"; the parts the back end knows.
  std::string DescribeLastFailure() override;

 protected:
  // Every service that can fail starts a new "last service": for the call-out,
  // and for the account of a failure, by what it works on.
  void BeginService(std::string_view dos_path = {}, std::string_view host_path = {});
  void NoteHostPath(std::string_view host_path) { account_.host_path = std::string(host_path); }
  // The service fails with the code; the reason, when none is given, is the
  // back end's words for the code.
  DosStatus Fail(DosErrorCode code, std::string reason = {});
  // The same, after the critical-error call-out ran with its code; without a
  // reason, the words for that code.
  DosStatus FailCritical(DosErrorCode code, std::uint8_t critical_code, std::string reason);

  virtual std::string ReasonFor(DosErrorCode code, std::string_view dos_path) const;
  // The host path as a diagnostic shows it.
  virtual std::string ShownHostPath(std::string_view host_path) const {
    return std::string(host_path);
  }

 private:
  struct FailureAccount {
    std::string dos_path;
    std::string host_path;
    std::string reason;
  };

  DosErrorCode last_error_ = 0;
  CriticalError critical_;
  FailureAccount account_;       // of the service under way
  FailureAccount last_failure_;  // of the service that failed last
};

}  // namespace kestrion
