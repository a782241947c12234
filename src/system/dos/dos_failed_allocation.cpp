// On DOS the program's allocator ends the run itself when the heap is full
// (dos_runtime.cpp), so no exception ever reports a failed allocation and no
// memory is held back for one.
#include "errors/failed_allocation.h"

namespace kestrion {

ErrorNumber NumberOfFailedAllocation() { return 0; }

std::unique_ptr<char[]> HoldMemoryReserve() { return nullptr; }

}  // namespace kestrion
