// What a run makes of a service it called: the outcome DOS tells, and the
// error number raised when the service failed. Each of these tells the
// services the place of the call whose status it is given, so that a test can
// tell each call's purpose; DOS itself is told nothing.
#pragma once

#include "errors/dos_error_map.h"
#include "errors/raised_error.h"
#include "run/call_place.h"
#include "system/dos_services.h"

namespace kestrion {

namespace service_check_detail {
ServiceOutcome ReadOutcome(DosServices& dos, const DosStatus& status);
void CheckOutcome(DosServices& dos, const DosStatus& status, ProgramPlace place);
}  // namespace service_check_detail

// A service that succeeded with no critical error: nothing to map.
inline bool SucceededPlainly(const DosStatus& status) {
  return !status.failed && !status.critical.ran;
}

// What the service's status stands for: the critical-error call-out, the code
// it failed with, on DOS 3 and later the extended one. call_place is the place
// the call is made at.
inline ServiceOutcome OutcomeOf(DosServices& dos, const DosStatus& status,
                                CallPlace call_place) {
  NoteCallPlace(dos, call_place);
  return service_check_detail::ReadOutcome(dos, status);
}

// Raises the number for the service that failed with status, with the back
// end's account of the failure.
[[noreturn]] void RaiseServiceFailure(const DosStatus& status, ErrorNumber number,
                                      ProgramPlace place);

// Raises the mapped error number at place when the service failed; the call is
// made at place, or at call_place where one place raises for calls of
// different purposes.
inline void CheckService(DosServices& dos, const DosStatus& status, ProgramPlace place) {
  NoteCallPlace(dos, place);
  service_check_detail::CheckOutcome(dos, status, place);
}
inline void CheckService(DosServices& dos, const DosStatus& status, ProgramPlace place,
                         CallPlace call_place) {
  NoteCallPlace(dos, call_place);
  service_check_detail::CheckOutcome(dos, status, place);
}

// A call whose outcome is not looked at, made at call_place.
inline void IgnoreOutcome(DosServices& dos, const DosStatus&, CallPlace call_place) {
  NoteCallPlace(dos, call_place);
}

// Memory for a text or a record of the run, claimed at call_place.
inline MemoryAnswer ClaimMemory(DosServices& dos, std::size_t bytes, CallPlace call_place) {
  MemoryAnswer answer = dos.ClaimTextMemory(bytes);
  NoteCallPlace(dos, call_place);
  return answer;
}

}  // namespace kestrion
