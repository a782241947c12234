// The name under which DOS writes a file's replacement beside it. It is made
// from the file's own 8.3 name alone, so that a run killed between the delete
// and the rename leaves the new content where the next run on the same file
// looks for it, and where no run on another file of the directory does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrion {

// The file's name as DOS keeps it (capitals, cut to 8 and 3), with every letter
// turned thirteen places round the alphabet (A and N, B and O, ...), every
// digit five places (0 and 5, ...), and each sign swapped with its partner
// (! and #, $ and %, & and ', ( and ), - and @, ^ and _, ` and {, } and ~):
// KESTRN.CFG gives XRFGEA.PST. Turning twice gives the name back, so no two
// names share one. Written with its NUL into name (13 bytes); false for a name
// of which nothing turns (code page letters alone), which would be its own.
bool MakeDosReplacementName(std::string_view last_component, char* name);

// Whether the bytes (all of a file, or the first `capacity` of a longer one)
// are a whole configuration as the run writes one: three lines, each ended by
// CR LF, and nothing after. A file cut short while it was written ends before
// its third line end, so a replacement that a killed run left is whole only
// when its writing was done.
bool IsWholeConfiguration(const std::uint8_t* bytes, std::size_t count, std::size_t capacity);

}  // namespace kestrion
