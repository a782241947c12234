#include "system/hosted/failure_account.h"

#include "errors/dos_error_words.h"

namespace kestrion {

void FailureAccount::Begin(std::string_view dos_path) {
  critical_ = {};
  current_ = {std::string(dos_path), "", ""};
}

DosStatus FailureAccount::Fail(DosErrorCode code, std::string reason,
                               std::string shown_host_path) {
  last_error_ = code;
  current_.reason = reason.empty() ? DosErrorWords(code) : std::move(reason);
  last_failure_ = current_;
  last_failure_.host_path = std::move(shown_host_path);
  DosStatus status = DosStatus::Failure(code);
  status.critical = critical_;
  status.account = DescribeLastFailure();
  return status;
}

DosStatus FailureAccount::FailCritical(DosErrorCode code, std::uint8_t critical_code,
                                       std::string reason, std::string shown_host_path) {
  critical_ = {true, critical_code};
  if (reason.empty()) reason = CriticalErrorWords(critical_code);
  return Fail(code, std::move(reason), std::move(shown_host_path));
}

CriticalError FailureAccount::TakeCriticalError() {
  CriticalError taken = critical_;
  critical_ = {};
  return taken;
}

std::string FailureAccount::DescribeLastFailure() const {
  const Account& failure = last_failure_;
  std::string text = failure.dos_path;
  if (!failure.host_path.empty() && failure.host_path != failure.dos_path) {
    text += text.empty() ? failure.host_path : " (" + failure.host_path + ")";
  }
  return text.empty() ? failure.reason : text + ": " + failure.reason;
}

}  // namespace kestrion
