// A failed allocation is error 7, as any other want of memory. On the hosts the
// standard library reports one by an exception (std::bad_alloc, or
// std::length_error for a size that no memory could hold), caught where the
// run catches; on DOS the program's own allocator ends the run itself. Each
// build links the definitions for its own runtime.
#pragma once

#include <memory>

#include "errors/raised_error.h"

namespace kestrion {

// Called only while an exception is being handled: 7 when that exception is a
// failed allocation, 0 for anything else.
ErrorNumber NumberOfFailedAllocation();

// Memory held from the start of a run, to be given back when an allocation
// fails, so that the handler's lines can still be made; nothing on DOS, whose
// allocator never reports a failure.
std::unique_ptr<char[]> HoldMemoryReserve();

}  // namespace kestrion
