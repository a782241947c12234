#include "run/rotation/text_index.h"

#include <cstring>

namespace kestrion {

void TextIndex::Reset(std::size_t most) {
  // At most half the slots in use keeps every search short, and one always
  // free ends it.
  std::size_t size = 16;
  shift_ = 28;
  while (size < 2 * most) {
    size *= 2;
    --shift_;
  }
  slots_.reset(new std::uint32_t[size]());
  mask_ = size - 1;
  texts_.reset(new std::string_view[most]);
  count_ = 0;
}

std::size_t TextIndex::SlotOf(std::string_view text) const {
  // FNV-1a four bytes at a time: the texts are mostly paths of a dozen bytes,
  // hashed once each. A word's high bytes reach only the hash's high bits, so
  // the slot is taken from the top of one more product, which all bits reach.
  std::uint32_t hash = 2166136261u;
  const char* next = text.data();
  std::size_t left = text.size();
  for (; left >= 4; left -= 4, next += 4) {
    std::uint32_t word;
    std::memcpy(&word, next, 4);
    hash = (hash ^ word) * 16777619u;
  }
  for (; left > 0; --left) hash = (hash ^ static_cast<unsigned char>(*next++)) * 16777619u;
  std::size_t slot = (hash * 2654435769u) >> shift_;
  while (slots_[slot] != 0 && texts_[slots_[slot] - 1] != text) slot = (slot + 1) & mask_;
  return slot;
}

bool TextIndex::Add(std::string_view text) {
  std::size_t slot = SlotOf(text);
  texts_[count_++] = text;
  if (slots_[slot] != 0) return false;
  slots_[slot] = static_cast<std::uint32_t>(count_);
  return true;
}

std::optional<std::size_t> TextIndex::Find(std::string_view text) const {
  std::size_t slot = SlotOf(text);
  if (slots_[slot] == 0) return std::nullopt;
  return slots_[slot] - 1;
}

}  // namespace kestrion
