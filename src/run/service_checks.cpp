#include "run/service_checks.h"

namespace kestrion {

ServiceOutcome service_check_detail::ReadOutcome(DosServices& dos, const DosStatus& status) {
  ServiceOutcome outcome;
  outcome.critical = status.critical;
  outcome.failed = status.failed;
  // Which codes stand for a failure matters only for one: a service that
  // succeeds asks nothing of the version.
  if (status.failed) {
    outcome.extended_codes = dos.GetVersion().major >= 3;
    outcome.code = outcome.extended_codes ? status.extended : status.code;
  }
  return outcome;
}

void RaiseServiceFailure(const DosStatus& status, ErrorNumber number, ProgramPlace place) {
  RaiseError(number, place, AccountOf(status));
}

void service_check_detail::CheckOutcome(DosServices& dos, const DosStatus& status,
                                        ProgramPlace place) {
  // Most services succeed so.
  if (SucceededPlainly(status)) return;
  if (std::optional<ErrorNumber> number = MapDosError(ReadOutcome(dos, status))) {
    RaiseServiceFailure(status, *number, place);
  }
}

}  // namespace kestrion
