// A failed allocation is error 7, as any other want of memory. On the hosts the
// standard library reports one by an exception (std::bad_alloc, or
// std::length_error for a size that no memory could hold), caught where the
// run catches. The DOS build (KESTRION_DOS_RUNTIME) has none of this: its own
// allocator ends the run itself, and its code segment has no room for catches
// that could never be reached.
#pragma once

#include <memory>

#include "errors/raised_error.h"

#if defined(KESTRION_DOS_RUNTIME)
#define KESTRION_FAILED_ALLOCATIONS_THROW 0
#else
#define KESTRION_FAILED_ALLOCATIONS_THROW 1
#endif

namespace kestrion {

#if KESTRION_FAILED_ALLOCATIONS_THROW
// Called only while an exception is being handled: 7 when that exception is a
// failed allocation, 0 for anything else.
ErrorNumber NumberOfFailedAllocation();

// Memory held from the start of a run, to be given back when an allocation
// fails, so that the handler's lines can still be made.
std::unique_ptr<char[]> HoldMemoryReserve();
#endif

}  // namespace kestrion
