// Many short texts kept back to back in blocks of 1 KB, for the records a run
// keeps per file: each text costs its bytes and four more, where a std::string
// of its own costs 24 bytes and, past 15 bytes, a heap block as well. No block
// ever grows by copying, and none is larger than 1 KB unless one text is:
// DOS's 64 KB data segment holds what a set of 255 files needs so, even where
// the room left is in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kestrion {

// A walk of a list that is read by place, list[0] to list[size() - 1]: what
// the packed lists give for a range-based for.
template <typename List>
class PlaceIterator {
 public:
  PlaceIterator(const List& list, std::size_t i) : list_(&list), i_(i) {}
  auto operator*() const { return (*list_)[i_]; }
  PlaceIterator& operator++() {
    ++i_;
    return *this;
  }
  bool operator==(const PlaceIterator& other) const { return i_ == other.i_; }

 private:
  const List* list_;
  std::size_t i_;
};

class TextList {
 public:
  // Room for the places of this many texts.
  void Reserve(std::size_t texts) { ends_.reserve(texts); }
  void Add(std::string_view text);
  // Room for a text of size bytes at the end, for its bytes to be written at
  // the place given, which stays where it is.
  char* Append(std::size_t size);
  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](std::size_t i) const;

  using Iterator = PlaceIterator<TextList>;
  Iterator begin() const { return {*this, 0}; }
  Iterator end() const { return {*this, size()}; }

 private:
  // Each block keeps the room it was given: a text that does not fit begins a
  // new one, so that what was handed out never moves.
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::uint32_t start = 0;  // where its first byte stands among all
  };
  std::vector<Block> blocks_;
  std::size_t room_ = 0;               // the bytes left in the last block
  std::vector<std::uint32_t> ends_;    // where each text ends among all the texts' bytes
  mutable std::size_t last_block_ = 0;  // the block of the text read last
};

}  // namespace kestrion
