// What one run of the program holds: the services it runs on, its open
// channels, the error state, the current listing and the exit code.
#pragma once

#include <cstdint>
#include <memory>

#include "errors/failed_allocation.h"
#include "run/call_place.h"
#include "run/channels/text_channels.h"
#include "run/error_state.h"
#include "system/dos_services.h"

namespace kestrion {

using ExitCode = int;

inline constexpr ChannelNumber kConsoleChannel = 1;

// The one current listing of FindFirstName and FindNextName.
struct ListingState {
  FindArea area;
  bool begun = false;
  bool over = true;
  [[no_unique_address]] CallPlace call_place;  // the place of the listing's calls
};

struct RunState {
  explicit RunState(DosServices& services) : dos(services) {}

  DosServices& dos;
  ChannelTable channels;
  ErrorState errors;
  ListingState listing;
  ExitCode exit_code = 0;
  // What the run is doing, for the diagnostic line of a failure.
  std::string_view step = "starting";
  // A check (--check): the run reads, lists and checks all that a run does
  // before it changes anything, and then shows what it would do instead.
  bool checking = false;
#if KESTRION_FAILED_ALLOCATIONS_THROW
  // Given back when an allocation fails, so that the handler can still print.
  std::unique_ptr<char[]> memory_reserve;
#endif
};

// The only way a run ends: sets the exit code, closes every channel (failures
// ignored) and gives the code back for the process to end with.
ExitCode EndProgram(RunState& run, ExitCode code);

// One message line on the console channel, made of the pieces one after another.
void PrintLine(RunState& run, std::initializer_list<std::string_view> pieces);

}  // namespace kestrion
