// The place of a service call, told to the services right after the call so
// that a test can tell each call's purpose. On DOS nobody keeps it: there it
// holds nothing and is passed as nothing.
#pragma once

#include "errors/raised_error.h"
#include "system/dos_services.h"

namespace kestrion {

// Made from a place as it stands, so that a call's place is written as any other.
#ifdef KESTRION_DOS_RUNTIME
struct CallPlace {
  constexpr CallPlace() = default;
  constexpr CallPlace(ProgramPlace) {}
};
#else
struct CallPlace {
  constexpr CallPlace() = default;
  constexpr CallPlace(ProgramPlace place) : place(place) {}
  ProgramPlace place{};
};
#endif

// Tells the services the place of the call that just returned.
inline void NoteCallPlace([[maybe_unused]] DosServices& dos, [[maybe_unused]] CallPlace call) {
#ifndef KESTRION_DOS_RUNTIME
  dos.NoteCallPlace(call.place);
#endif
}

}  // namespace kestrion
