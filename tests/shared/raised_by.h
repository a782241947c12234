#pragma once

#include <functional>

#include "errors/raised_error.h"

namespace kestrion::testing {

// The error number the operation raises, or 0 when it completes.
inline ErrorNumber RaisedBy(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const RaisedError& e) {
    return e.number;
  }
  return 0;
}

}  // namespace kestrion::testing
