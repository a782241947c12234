#include "errors/failed_allocation.h"

#include <new>
#include <stdexcept>

namespace kestrion {
namespace {

// More than the diagnostic line, the handler's lines and the closing of the
// channels take once the failed step has given back what it held.
constexpr std::size_t kReserveBytes = 16 * 1024;

}  // namespace

ErrorNumber NumberOfFailedAllocation() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return error_number::kOutOfMemory;
  } catch (const std::length_error&) {
    return error_number::kOutOfMemory;
  } catch (...) {
    return 0;
  }
}

std::unique_ptr<char[]> HoldMemoryReserve() {
  std::unique_ptr<char[]> reserve(new char[kReserveBytes]);
  // Touched, so that the pages are the process's before memory runs short.
  for (std::size_t i = 0; i < kReserveBytes; i += 4096) reserve[i] = 0;
  return reserve;
}

}  // namespace kestrion
