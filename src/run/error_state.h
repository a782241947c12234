#pragma once

#include <cstdint>

#include "errors/raised_error.h"

namespace kestrion {

enum class ErrorPhase { kNone, kMissingConfigHandler, kGeneralErrorHandler };

struct ErrorState {
  ErrorPhase phase = ErrorPhase::kNone;
  bool handler_running = false;
  bool report_begun = false;        // the untrapped error report is being written
  ErrorNumber pending_numeric = 0;  // held back by a failed integer conversion
  ErrorNumber current = 0;          // the failure being handled
  std::uint32_t program_counter = 0;
};

inline void SetErrorPhase(ErrorState& errors, ErrorPhase phase) { errors.phase = phase; }

}  // namespace kestrion
