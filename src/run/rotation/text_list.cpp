#include "run/rotation/text_list.h"

#include <algorithm>

namespace kestrion {
namespace {

constexpr std::size_t kBlockBytes = 1024;

}  // namespace

void TextList::Add(std::string_view text) {
  std::copy(text.begin(), text.end(), Append(text.size()));
}

char* TextList::Append(std::size_t size) {
  std::uint32_t begin = ends_.empty() ? 0 : ends_.back();
  if (size > room_ || room_ == 0) {
    // Made in its place: no block of its own to give back on the way out of a
    // failure, so that an Add registers nothing with the exception runtime.
    // A block that failed to get its bytes has no room, so it is never read.
    std::size_t room = size > kBlockBytes ? size : kBlockBytes;
    room_ = 0;
    blocks_.emplace_back();
    blocks_.back().start = begin;
    blocks_.back().bytes.reset(new char[room]);
    room_ = room;
  }
  ends_.push_back(begin + static_cast<std::uint32_t>(size));
  room_ -= size;
  return blocks_.back().bytes.get() + (begin - blocks_.back().start);
}

std::string_view TextList::operator[](std::size_t i) const {
  std::uint32_t begin = i == 0 ? 0 : ends_[i - 1];
  // The last block that begins at or before the text holds it. The texts are
  // mostly read in order, so the look starts at the block of the last one read.
  std::size_t b = last_block_ < blocks_.size() ? last_block_ : blocks_.size() - 1;
  while (b + 1 < blocks_.size() && blocks_[b + 1].start <= begin) ++b;
  while (blocks_[b].start > begin) --b;
  last_block_ = b;
  return std::string_view(blocks_[b].bytes.get() + (begin - blocks_[b].start), ends_[i] - begin);
}

}  // namespace kestrion
