// One copy of a screen file through the command interpreter, and the failed
// copy: error 75 when the interpreter does not end with status 0, or when no
// file stands under the target's name after it. A copy that did not happen
// would be taken for an installed screen.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "errors/raised_error.h"
#include "run/rotation/text_list.h"
#include "run/run_state.h"

namespace kestrion {

// What a failed copy raises.
inline constexpr ErrorNumber kFailedCopyNumber = error_number::kPathAccessError;

// One copy of the set: the command, and the file it must leave behind; both
// held by the plan's CopyList.
struct CopyStep {
  std::string_view command;
  std::string_view target;
};

// The copies of a plan in order, their texts packed: a 255-file set fits in
// DOS's data segment beside everything else the run keeps.
class CopyList {
 public:
  // Room for the places of this many copies.
  void Reserve(std::size_t copies) { texts_.Reserve(2 * copies); }
  void Add(std::string_view command, std::string_view target) {
    texts_.Add(command);
    texts_.Add(target);
  }
  // Room for a copy whose command and target take these sizes, for their
  // bytes to be written in place: the command's place, then the target's.
  std::pair<char*, char*> Append(std::size_t command_size, std::size_t target_size) {
    char* command = texts_.Append(command_size);
    return {command, texts_.Append(target_size)};
  }
  std::size_t size() const { return texts_.size() / 2; }
  bool empty() const { return texts_.empty(); }
  CopyStep operator[](std::size_t i) const { return {texts_[2 * i], texts_[2 * i + 1]}; }
  std::string_view Target(std::size_t i) const { return texts_[2 * i + 1]; }

  using Iterator = PlaceIterator<CopyList>;
  Iterator begin() const { return {*this, 0}; }
  Iterator end() const { return {*this, size()}; }

 private:
  TextList texts_;
};

// Runs the copy's command through the interpreter and raises the failed copy's
// number unless the copy happened; tail is the command tail's text, kept from
// one copy to the next.
void CopyScreenFile(RunState& run, const CopyStep& copy, std::string_view interpreter,
                    std::string& tail);

}  // namespace kestrion
