#include "system/host_services.h"

#include "errors/dos_error_words.h"

namespace kestrion {

void HostServices::WriteString(std::string_view text) {
  for (char c : text) WriteCharacter(static_cast<std::uint8_t>(c));
}

CriticalError HostServices::TakeCriticalError() {
  CriticalError taken = critical_;
  critical_ = {};
  return taken;
}

std::string HostServices::DescribeLastFailure() {
  const FailureAccount& failure = last_failure_;
  std::string text = failure.dos_path;
  if (!failure.host_path.empty() && failure.host_path != failure.dos_path) {
    text += text.empty() ? failure.host_path : " (" + failure.host_path + ")";
  }
  return text.empty() ? failure.reason : text + ": " + failure.reason;
}

void HostServices::BeginService(std::string_view dos_path, std::string_view host_path) {
  critical_ = {};
  account_ = {std::string(dos_path), std::string(host_path), ""};
}

DosStatus HostServices::Fail(DosErrorCode code, std::string reason) {
  last_error_ = code;
  account_.reason = reason.empty() ? ReasonFor(code, account_.dos_path) : std::move(reason);
  last_failure_ = account_;
  if (!last_failure_.host_path.empty()) {
    last_failure_.host_path = ShownHostPath(last_failure_.host_path);
  }
  return DosStatus::Failure(code);
}

DosStatus HostServices::FailCritical(DosErrorCode code, std::uint8_t critical_code,
                                     std::string reason) {
  critical_ = {true, critical_code};
  return Fail(code, reason.empty() ? CriticalErrorWords(critical_code) : std::move(reason));
}

std::string HostServices::ReasonFor(DosErrorCode code, std::string_view) const {
  return DosErrorWords(code);
}

}  // namespace kestrion
