#include "run/rotation/text_index.h"

namespace kestrion {

void TextIndex::Reset(std::size_t most) {
  // At most half the slots in use keeps every search short, and one always
  // free ends it.
  std::size_t size = 16;
  while (size < 2 * most) size *= 2;
  slots_.reset(new std::uint32_t[size]());
  mask_ = size - 1;
  texts_.reset(new std::string_view[most]);
  count_ = 0;
}

std::size_t TextIndex::SlotOf(std::string_view text) const {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  std::size_t slot = hash & mask_;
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
