#include "run/rotation/text_list.h"

namespace kestrion {
namespace {

constexpr std::size_t kBlockBytes = 1024;

}  // namespace

void TextList::Add(std::string_view text) {
  std::uint32_t begin = ends_.empty() ? 0 : ends_.back();
  if (blocks_.empty() || blocks_.back().size() + text.size() > blocks_.back().capacity()) {
    // Made in its place: no text of its own to give back on the way out of a
    // failure, so that an Add registers nothing with the exception runtime.
    blocks_.emplace_back();
    blocks_.back().reserve(text.size() > kBlockBytes ? text.size() : kBlockBytes);
    starts_.push_back(begin);
  }
  blocks_.back().append(text);
  ends_.push_back(begin + static_cast<std::uint32_t>(text.size()));
}

std::string_view TextList::operator[](std::size_t i) const {
  std::uint32_t begin = i == 0 ? 0 : ends_[i - 1];
  // The last block that begins at or before the text holds it. The texts are
  // mostly read in order, so the look starts at the block of the last one read.
  std::size_t b = last_block_ < starts_.size() ? last_block_ : starts_.size() - 1;
  while (b + 1 < starts_.size() && starts_[b + 1] <= begin) ++b;
  while (starts_[b] > begin) --b;
  last_block_ = b;
  return std::string_view(blocks_[b].data() + (begin - starts_[b]), ends_[i] - begin);
}

}  // namespace kestrion
