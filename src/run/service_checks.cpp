#include "run/service_checks.h"

namespace kestrion {

ServiceOutcome TakeServiceOutcome(DosServices& dos, DosStatus status) {
  ServiceOutcome outcome;
  outcome.critical = dos.TakeCriticalError();
  outcome.failed = status.failed;
  outcome.extended_codes = dos.GetVersion().major >= 3;
  if (status.failed) outcome.code = outcome.extended_codes ? dos.GetExtendedError() : status.code;
  return outcome;
}

void RaiseServiceFailure(DosServices& dos, ErrorNumber number, ProgramPlace place) {
  RaiseError(number, place, dos.DescribeLastFailure());
}

void CheckService(DosServices& dos, DosStatus status, ProgramPlace place) {
  if (std::optional<ErrorNumber> number = MapDosError(TakeServiceOutcome(dos, status))) {
    RaiseServiceFailure(dos, *number, place);
  }
}

}  // namespace kestrion
