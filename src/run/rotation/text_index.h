// Which of many texts equals a given one, found at once: a set of 255 files is
// checked against 255 installed ones without comparing every pair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace kestrion {

class TextIndex {
 public:
  // Room for most texts, none held yet.
  explicit TextIndex(std::size_t most) { Reset(most); }
  void Reset(std::size_t most);

  // Adds the text at the next position (0, 1, ...), at most as many as it has
  // room for; false when an equal text was added before, which keeps its place.
  // The text must outlive the index.
  bool Add(std::string_view text);
  // The position of the first text added that equals text, or none.
  std::optional<std::size_t> Find(std::string_view text) const;

 private:
  // The slot that holds the text, or the free one it would take.
  std::size_t SlotOf(std::string_view text) const;

  std::unique_ptr<std::string_view[]> texts_;  // by position
  std::size_t count_ = 0;
  std::unique_ptr<std::uint32_t[]> slots_;  // a position + 1; 0 is free
  std::size_t mask_ = 0;                    // the number of slots - 1
  unsigned shift_ = 0;                      // 32 - the bits of a slot's place
};

}  // namespace kestrion
