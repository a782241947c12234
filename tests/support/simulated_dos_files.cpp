// The file services of the simulated DOS: handles, devices, reading and writing,
// directory searches and deletion.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "support/simulated_dos.h"
#include "system/dos_replacement_names.h"
#include "system/short_names.h"

namespace kestrion {

using simulation::DeviceKind;
using simulation::DeviceNamed;
using simulation::LocateError;
using simulation::Location;
using simulation::Node;
namespace attribute = simulation::attribute;

namespace {

std::string HandleSubject(FileHandle handle) { return "#" + std::to_string(handle); }

// The wildcard test keeps Create, CreateReplacement and PutBack from storing an entry whose name
// holds "*" or "?", which a later search would read as a template and not as a name.
bool ContainsWildcard(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

// Hidden, system and read-only files still count as file entries here. Open, Create and
// CommitReplacement need that wider test and look at the read-only bit on their own.
bool IsFileEntry(const Node& node) {
  return (node.attributes & (attribute::kDirectory | attribute::kVolumeLabel)) == 0;
}

// What DOS deletes, and so what may be set aside: an ordinary file that is not
// read-only. A hidden or system file is refused as a read-only one is.
bool IsDeletable(const Node& node) {
  return IsOrdinaryFile(node) && (node.attributes & attribute::kReadOnly) == 0;
}

}  // namespace

// The range test comes before the index, so a negative, standard or too large handle gives null
// and never reaches the table. The pointer leads into handles_ itself and is dead once that slot
// is reset, so callers must not use it after Close or RemoveReplacement.
SimulatedDos::OpenFile* SimulatedDos::FindHandle(FileHandle handle) {
  if (handle < kFirstHandle || handle >= kHandleLimit) return nullptr;
  std::optional<OpenFile>& slot = handles_[static_cast<std::size_t>(handle)];
  return slot ? &*slot : nullptr;
}

// Takes the lowest free slot, so with 5 and 7 open the next handle is 6. When all fifteen are
// taken, the handle argument is left as it was and the call fails.
DosStatus SimulatedDos::AddHandle(OpenFile file, FileHandle& handle) {
  for (FileHandle candidate = kFirstHandle; candidate < kHandleLimit; ++candidate) {
    std::optional<OpenFile>& slot = handles_[static_cast<std::size_t>(candidate)];
    if (!slot) {
      slot = std::move(file);
      handle = candidate;
      return DosStatus::Success();
    }
  }
  return Fail(dos_code::kTooManyOpenFiles);
}

DosStatus SimulatedDos::OpenDevice(DeviceKind device, bool readable, bool writable,
                                   FileHandle& handle) {
  OpenFile file;
  file.device = device;
  file.readable = readable;
  file.writable = writable;
  return AddHandle(std::move(file), handle);
}

// BeginCall comes before any other test, so a call that fails on its own account is counted and
// logged too, and a planned fault wins over the path's own error. Device names are tried next, so
// a disk entry of that name is not looked at.
DosStatus SimulatedDos::Open(std::string_view path, AccessMode mode, FileHandle& handle) {
  if (std::optional<DosFault> fault = BeginCall(DosService::kOpen, std::string(path))) {
    return FailBy(*fault, DosService::kOpen);
  }
  bool writing = mode == AccessMode::kWrite;
  if (DeviceKind device = DeviceNamed(path); device != DeviceKind::kNone) {
    return OpenDevice(device, !writing, writing, handle);
  }
  Location location;
  if (DosStatus status = LocateExistingEntry(path, location); status.failed) return status;
  std::shared_ptr<Node> entry = location.Entry();
  if (!IsFileEntry(*entry)) return Fail(dos_code::kAccessDenied);
  if (writing && (entry->attributes & attribute::kReadOnly)) return Fail(dos_code::kAccessDenied);
  OpenFile file;
  // The handle shares the node with the directory. Deleting, renaming or replacing the file later
  // changes what the name leads to, not what this handle reads or writes.
  file.node = entry;
  file.drive_letter = location.drive_letter;
  file.readable = !writing;
  file.writable = writing;
  return AddHandle(std::move(file), handle);
}

DosStatus SimulatedDos::Create(std::string_view path, FileHandle& handle) {
  if (std::optional<DosFault> fault = BeginCall(DosService::kCreate, std::string(path))) {
    return FailBy(*fault, DosService::kCreate);
  }
  if (DeviceKind device = DeviceNamed(path); device != DeviceKind::kNone) {
    return OpenDevice(device, true, true, handle);
  }
  Location location;
  if (LocateError error = disks_.Locate(path, location); error != LocateError::kNone) {
    return FailLocate(error);
  }
  if (location.name.empty() || ContainsWildcard(location.last)) {
    return Fail(dos_code::kPathNotFound);
  }
  std::shared_ptr<Node> entry = location.Entry();
  if (entry && (!IsFileEntry(*entry) || (entry->attributes & attribute::kReadOnly))) {
    return Fail(dos_code::kAccessDenied);
  }
  // The handle table is checked before the disk is touched. If this were left to AddHandle, a
  // Create with all fifteen handles in use would fail only after it had emptied the old file or
  // added a new entry.
  if (OpenHandleCount() == kHandleLimit - kFirstHandle) return Fail(dos_code::kTooManyOpenFiles);
  if (entry) {
    // An existing file is emptied in place. The node stays the same, so it keeps its directory
    // slot, its identity and any lock recorded for it, and other handles open on it see it shrink
    // to nothing.
    entry->bytes.clear();
    entry->attributes = 0;
  } else {
    entry = std::make_shared<Node>();
    entry->name = location.name;
    AddEntry(*location.directory, entry);
  }
  OpenFile file;
  file.node = entry;
  file.drive_letter = location.drive_letter;
  file.readable = true;
  file.writable = true;
  return AddHandle(std::move(file), handle);
}

DosStatus SimulatedDos::GetDeviceInformation(FileHandle handle, std::uint16_t& info) {
  if (std::optional<DosFault> fault =
          BeginCall(DosService::kGetDeviceInformation, HandleSubject(handle))) {
    return FailBy(*fault, DosService::kGetDeviceInformation);
  }
  OpenFile* file = FindHandle(handle);
  if (!file) return Fail(dos_code::kInvalidHandle);
  std::uint16_t raw = file->raw ? 0x20 : 0;
  switch (file->device) {
    case DeviceKind::kCon:
      // Standard input and output; bit 6 stays set while typed input remains.
      info = static_cast<std::uint16_t>(device_info::kCharacterDevice | raw | 0x03 |
                                        (ConsoleInputLeft() > 0 ? device_info::kInputNotEnded : 0));
      break;
    case DeviceKind::kNul:
      info = static_cast<std::uint16_t>(device_info::kCharacterDevice | raw | 0x04);
      break;
    // Drive C: has number 2, so a file there answers 42h until the first write through this handle
    // and 02h from then on.
    case DeviceKind::kNone:
      // A file: its drive number, and bit 6 while it has not been written.
      info = static_cast<std::uint16_t>((file->drive_letter - 'A') | (file->written ? 0 : 0x40));
      break;
  }
  return DosStatus::Success();
}

DosStatus SimulatedDos::SetRawMode(FileHandle handle) {
  if (std::optional<DosFault> fault = BeginCall(DosService::kSetRawMode, HandleSubject(handle))) {
    return FailBy(*fault, DosService::kSetRawMode);
  }
  OpenFile* file = FindHandle(handle);
  if (!file) return Fail(dos_code::kInvalidHandle);
  // Raw mode belongs to the handle, not to the device: a second handle on CON does not report it.
  // Read and Write here do not look at the flag; it shows only in GetDeviceInformation.
  if (file->device == DeviceKind::kNone) return Fail(dos_code::kInvalidFunction);
  file->raw = true;
  return DosStatus::Success();
}

DosStatus SimulatedDos::SeekFromStart(FileHandle handle, std::uint32_t offset) {
  if (std::optional<DosFault> fault =
          BeginCall(DosService::kSeekFromStart, HandleSubject(handle))) {
    return FailBy(*fault, DosService::kSeekFromStart);
  }
  OpenFile* file = FindHandle(handle);
  if (!file) return Fail(dos_code::kInvalidHandle);
  // An offset past the end is accepted. A read from there gives 0 bytes, and a write fills the gap
  // with zeros. On a device the seek succeeds and does nothing.
  if (file->device == DeviceKind::kNone) file->position = offset;
  return DosStatus::Success();
}

DosStatus SimulatedDos::Read(FileHandle handle, std::uint8_t* buffer, std::size_t size,
                             std::size_t& count) {
  // The count is cleared before anything can fail, so a caller that looks at it after an error
  // finds 0.
  count = 0;
  if (std::optional<DosFault> fault =
          BeginCall(DosService::kRead, HandleSubject(handle) + " " + std::to_string(size))) {
    return FailBy(*fault, DosService::kRead);
  }
  OpenFile* file = FindHandle(handle);
  if (!file) return Fail(dos_code::kInvalidHandle);
  if (!file->readable) return Fail(dos_code::kAccessDenied);
  switch (file->device) {
    case DeviceKind::kNul:
      return DosStatus::Success();
    case DeviceKind::kCon:
      // The read position belongs to the console and not to the handle, so two handles on CON
      // share one input: what one has read, the other does not get again. Once the input is used
      // up, reads succeed with 0 bytes.
      count = std::min(size, ConsoleInputLeft());
      std::memcpy(buffer, console_input_.data() + console_input_read_, count);
      console_input_read_ += count;
      return DosStatus::Success();
    case DeviceKind::kNone:
      break;
  }
  if (const simulation::Drive* drive = disks_.FindDrive(file->drive_letter);
      drive && drive->not_ready) {
    return FailCritical(critical_code::kDriveNotReady);
  }
  const std::string& bytes = file->node->bytes;
  // At or past the end the read succeeds with a count of 0, which is how the end of the file
  // shows. The test also keeps the subtraction below from wrapping around when a seek has gone
  // beyond the end.
  if (file->position < bytes.size()) {
    count = std::min(size, bytes.size() - file->position);
    std::memcpy(buffer, bytes.data() + file->position, count);
    file->position += static_cast<std::uint32_t>(count);
  }
  return DosStatus::Success();
}

// Writes what fits and returns that number; a full disk is a short count, not an error. Only
// growth needs room: a file of 100 bytes with 50 free has a limit of 150, so 30 bytes at position
// 140 give 10, while 30 bytes at position 0 all fit.
std::size_t SimulatedDos::WriteToFile(OpenFile& file, const std::uint8_t* data, std::size_t size) {
  std::string& bytes = file.node->bytes;
  const simulation::Drive* drive = disks_.FindDrive(file.drive_letter);
  std::uint64_t end_limit = bytes.size() + (drive ? disks_.FreeBytes(*drive) : UINT32_MAX);
  if (file.position >= end_limit) return 0;
  std::size_t count =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, end_limit - file.position));
  // The string must grow before the copy, since the copy goes straight into its buffer. A gap left
  // by a seek past the end is filled with zeros by the same step.
  if (file.position + count > bytes.size()) bytes.resize(file.position + count, '\0');
  std::memcpy(bytes.data() + file.position, data, count);
  file.position += static_cast<std::uint32_t>(count);
  return count;
}

DosStatus SimulatedDos::Write(FileHandle handle, const std::uint8_t* data, std::size_t size,
                              std::size_t& count) {
  count = 0;
  std::optional<DosFault> fault =
      BeginCall(DosService::kWrite, HandleSubject(handle) + " " + std::to_string(size));
  // A planned short write is not a failure. It passes on to the normal path with a smaller size,
  // so the handle, access and drive checks still apply to it.
  if (fault && fault->kind != DosFault::Kind::kShortWrite) {
    return FailBy(*fault, DosService::kWrite);
  }
  OpenFile* file = FindHandle(handle);
  if (!file) return Fail(dos_code::kInvalidHandle);
  if (!file->writable) return Fail(dos_code::kAccessDenied);
  // Whether the caller asked for a write of nothing is settled before the fault reduces the size.
  // Otherwise a short write planned with 0 bytes would be taken for a request to cut the file at
  // the position, instead of reporting 0 and leaving its length alone.
  bool cut = size == 0;
  if (fault) size = std::min(size, fault->written);
  switch (file->device) {
    case DeviceKind::kNul:
      count = size;
      return DosStatus::Success();
    case DeviceKind::kCon:
      con_output_.append(reinterpret_cast<const char*>(data), size);
      count = size;
      return DosStatus::Success();
    case DeviceKind::kNone:
      break;
  }
  if (const simulation::Drive* drive = disks_.FindDrive(file->drive_letter);
      drive && drive->not_ready) {
    return FailCritical(critical_code::kDriveNotReady);
  }
  file->written = true;
  if (cut) {
    // A write of nothing sets the file's length to the position.
    file->node->bytes.resize(file->position, '\0');
    return DosStatus::Success();
  }
  count = WriteToFile(*file, data, size);
  return DosStatus::Success();
}

DosStatus SimulatedDos::Close(FileHandle handle) {
  std::optional<DosFault> fault = BeginCall(DosService::kClose, HandleSubject(handle));
  OpenFile* file = FindHandle(handle);
  // The slot is freed before the fault is reported, so a test that makes Close fail leaves no
  // handle open. After the reset the pointer is only compared with null, never followed.
  if (file) handles_[static_cast<std::size_t>(handle)].reset();
  if (fault) return FailBy(*fault, DosService::kClose);
  if (!file) return Fail(dos_code::kInvalidHandle);
  return DosStatus::Success();
}

DosStatus SimulatedDos::SearchFrom(FindArea& area) {
  Location location;
  // FindFirst clears the area and fills in the directory only once the path is found, so FindNext
  // after a FindFirst that failed there ends here instead of searching somewhere by chance.
  if (area.search.directory.empty()) return Fail(dos_code::kNoMoreFiles);
  LocateError error = disks_.Locate(area.search.directory, location);
  if (error == LocateError::kDriveNotReady) return FailCritical(critical_code::kDriveNotReady);
  // The directory is located afresh by its path at each step, so the area holds no pointer that
  // could go stale. A directory that has vanished in the meantime simply ends the search.
  if (error != LocateError::kNone) return Fail(dos_code::kNoMoreFiles);
  const std::vector<std::shared_ptr<Node>>& slots = location.directory->slots;
  // The search stands at a slot number. Deleting a found file empties its slot without moving the
  // others, so a loop that finds and deletes skips nothing. A file created during the search is
  // found only if its slot has not been passed yet.
  for (std::size_t i = area.search.next_entry; i < slots.size(); ++i) {
    const std::shared_ptr<Node>& entry = slots[i];
    if (entry && IsOrdinaryFile(*entry) && MatchesTemplate(area.search.name_template, entry->name)) {
      area.found_name = entry->name;
      area.found_attributes = entry->attributes;
      // The identity is the node's address in decimal, the same text that GetIdentity gives, so
      // the two can be compared to tell whether two names lead to one file.
      area.found_identity = std::to_string(reinterpret_cast<std::uintptr_t>(entry.get()));
      area.search.next_entry = i + 1;
      return DosStatus::Success();
    }
  }
  area.search.next_entry = slots.size();
  return Fail(dos_code::kNoMoreFiles);
}

DosStatus SimulatedDos::FindFirst(std::string_view pattern, FindArea& area) {
  // The area holds the searched directory and the slot the search stands at.
  area = FindArea{};
  if (std::optional<DosFault> fault = BeginCall(DosService::kFindFirst, std::string(pattern))) {
    return FailBy(*fault, DosService::kFindFirst);
  }
  Location location;
  if (LocateError error = disks_.Locate(CompleteSearchPattern(pattern), location);
      error != LocateError::kNone) {
    return FailLocate(error);
  }
  area.search.name_template = MakeNameTemplate(location.last);
  area.search.directory = location.directory_path;
  return SearchFrom(area);
}

DosStatus SimulatedDos::FindNext(FindArea& area) {
  if (std::optional<DosFault> fault = BeginCall(DosService::kFindNext, area.search.directory)) {
    return FailBy(*fault, DosService::kFindNext);
  }
  return SearchFrom(area);
}

// On success location.Entry() is not null, and the callers follow it without a test. A path that
// ends in no name, such as a root, counts as a path error; a name that is not there counts as a
// missing file.
DosStatus SimulatedDos::LocateExistingEntry(std::string_view path, Location& location) {
  if (LocateError error = disks_.Locate(path, location); error != LocateError::kNone) {
    return FailLocate(error);
  }
  if (location.name.empty()) return Fail(dos_code::kPathNotFound);
  if (!location.Entry()) return Fail(dos_code::kFileNotFound);
  return DosStatus::Success();
}

DosStatus SimulatedDos::Delete(std::string_view path) {
  if (std::optional<DosFault> fault = BeginCall(DosService::kDelete, std::string(path))) {
    return FailBy(*fault, DosService::kDelete);
  }
  if (DeviceNamed(path) != DeviceKind::kNone) return Fail(dos_code::kAccessDenied);
  Location location;
  if (DosStatus status = LocateExistingEntry(path, location); status.failed) return status;
  // The local pointer keeps the node alive while RemoveEntry drops the directory's hold on it.
  std::shared_ptr<Node> entry = location.Entry();
  if (!IsDeletable(*entry)) return Fail(dos_code::kAccessDenied);
  RemoveEntry(*location.directory, *entry);
  return DosStatus::Success();
}

// Both lock calls count as the same service, so a fault planned for the nth LockForRun counts the
// tries as well. Neither waits; they differ only in the logged subject.
DosStatus SimulatedDos::LockForRun(FileHandle handle, std::string_view path, bool& still_named) {
  return TakeLock(handle, path, HandleSubject(handle) + " " + std::string(path), still_named);
}

DosStatus SimulatedDos::TryLockForRun(FileHandle handle, std::string_view path,
                                      bool& still_named) {
  return TakeLock(handle, path, HandleSubject(handle) + " " + std::string(path) + " once",
                  still_named);
}

DosStatus SimulatedDos::LockNameForRun(std::string_view path, bool once) {
  std::string subject(path);
  if (once) subject += " once";
  if (std::optional<DosFault> fault = BeginCall(DosService::kLockNameForRun, subject)) {
    return FailBy(*fault, DosService::kLockNameForRun);
  }
  return DosStatus::Success();
}

DosStatus SimulatedDos::TakeLock(FileHandle handle, std::string_view path, std::string subject,
                                 bool& still_named) {
  still_named = false;
  if (std::optional<DosFault> fault = BeginCall(DosService::kLockForRun, std::move(subject))) {
    return FailBy(*fault, DosService::kLockForRun);
  }
  OpenFile* file = FindHandle(handle);
  if (!file) return Fail(dos_code::kInvalidHandle);
  if (!file->node) return Fail(dos_code::kInvalidFunction);
  // A lock held elsewhere is tested before the name, so the call fails even when the path no
  // longer leads to the opened file.
  if (std::find(locked_elsewhere_.begin(), locked_elsewhere_.end(), file->node) !=
      locked_elsewhere_.end()) {
    return Fail(dos_code::kLockViolation);
  }
  Location location;
  // Nodes are compared, not names: if the file was deleted or replaced after the open, the path
  // leads to another node or to none. The call then still succeeds, with still_named false and no
  // lock recorded, so the caller must look at the flag as well as the status.
  still_named = disks_.Locate(path, location) == LocateError::kNone &&
                location.Entry() == file->node;
  if (still_named) locks_held_.push_back(file->node);
  return DosStatus::Success();
}

DosStatus SimulatedDos::CreateReplacement(std::string_view path, FileHandle& handle) {
  if (std::optional<DosFault> fault = BeginCall(DosService::kCreateReplacement, std::string(path))) {
    return FailBy(*fault, DosService::kCreateReplacement);
  }
  if (DeviceNamed(path) != DeviceKind::kNone) return Fail(dos_code::kAccessDenied);
  Location location;
  if (LocateError error = disks_.Locate(path, location); error != LocateError::kNone) {
    return FailLocate(error);
  }
  if (location.name.empty() || ContainsWildcard(location.last)) {
    return Fail(dos_code::kPathNotFound);
  }
  if (std::shared_ptr<Node> old = location.Entry();
      old && (!IsFileEntry(*old) || (old->attributes & attribute::kReadOnly))) {
    return Fail(dos_code::kAccessDenied);
  }
  if (OpenHandleCount() == kHandleLimit - kFirstHandle) return Fail(dos_code::kTooManyOpenFiles);
  auto fresh = std::make_shared<Node>();
  // Adding 1000 and dropping the first digit pads the number to three places: the first
  // replacement gives 1000 and so "000", the eighth 1007 and so "007". After 999 the numbers start
  // again at "000".
  std::string number = std::to_string(1000 + replacements_made_++ % 1000).substr(1);
  fresh->name = "KSTRN" + number + ".$$$";
  fresh->attributes = attribute::kHidden;
  AddEntry(*location.directory, fresh);
  OpenFile file;
  file.node = fresh;
  file.drive_letter = location.drive_letter;
  file.readable = true;
  file.writable = true;
  // A set directory is what marks a handle as a replacement. Commit and discard refuse a handle
  // without it, so an ordinary open file cannot be renamed or removed through them.
  file.replaces_in = location.directory;
  file.replaces_name = location.name;
  DosStatus status = AddHandle(std::move(file), handle);
  if (status.failed) RemoveEntry(*location.directory, *fresh);
  return status;
}

void SimulatedDos::RemoveReplacement(FileHandle handle) {
  OpenFile* file = FindHandle(handle);
  if (!file || !file->replaces_in) return;
  // The entry is removed before the slot is reset, because the slot holds the directory and the
  // node that this step needs.
  RemoveEntry(*file->replaces_in, *file->node);
  handles_[static_cast<std::size_t>(handle)].reset();
}

DosStatus SimulatedDos::CommitReplacement(FileHandle handle) {
  std::optional<DosFault> fault = BeginCall(DosService::kCommitReplacement, HandleSubject(handle));
  OpenFile* file = FindHandle(handle);
  // A wrong handle is reported ahead of a planned fault. Every failure after this point removes
  // the temporary file and frees the handle, so a caller must not discard after such a failed
  // commit: the handle is no longer valid.
  if (!file || !file->replaces_in) return Fail(dos_code::kInvalidHandle);
  if (fault) {
    RemoveReplacement(handle);
    return FailBy(*fault, DosService::kCommitReplacement);
  }
  if (const simulation::Drive* drive = disks_.FindDrive(file->drive_letter);
      drive && drive->not_ready) {
    RemoveReplacement(handle);
    return FailCritical(critical_code::kDriveNotReady);
  }
  Node& directory = *file->replaces_in;
  std::shared_ptr<Node> fresh = file->node;
  // The old file is looked up again by name, since it may have appeared, gone or become read-only
  // after CreateReplacement checked it. While the run has recorded no lock, whichever file stands
  // there is replaced.
  std::shared_ptr<Node> old = FindEntry(directory, file->replaces_name);
  if (old && (!IsFileEntry(*old) || (old->attributes & attribute::kReadOnly))) {
    RemoveReplacement(handle);
    return Fail(dos_code::kAccessDenied);
  }
  // Another file put under the name since this run locked it is left alone.
  if (old && !locks_held_.empty() &&
      std::find(locks_held_.begin(), locks_held_.end(), old) == locks_held_.end()) {
    RemoveReplacement(handle);
    return Fail(dos_code::kSharingViolation);
  }
  fresh->name = file->replaces_name;
  // This drops the hidden bit of the temporary file. Where an old file stands, its attributes are
  // then taken over whole, its own hidden bit included.
  fresh->attributes = 0;
  if (old) {
    // The new file takes the old one's slot, and so its place in directory order.
    fresh->attributes = old->attributes;
    // The new file leaves its own slot first, or it would be listed twice. With the old file in
    // slot 1 and the temporary one in slot 4, slot 4 becomes free and slot 1 holds the new file.
    RemoveEntry(directory, *fresh);
    std::replace(directory.slots.begin(), directory.slots.end(), old, fresh);
  }
  handles_[static_cast<std::size_t>(handle)].reset();
  return DosStatus::Success();
}

DosStatus SimulatedDos::DiscardReplacement(FileHandle handle) {
  std::optional<DosFault> fault = BeginCall(DosService::kDiscardReplacement, HandleSubject(handle));
  OpenFile* file = FindHandle(handle);
  if (!file || !file->replaces_in) return Fail(dos_code::kInvalidHandle);
  // As with Close, the file and the handle go even when a fault is planned; the fault changes only
  // the status that the caller sees.
  RemoveReplacement(handle);
  if (fault) return FailBy(*fault, DosService::kDiscardReplacement);
  return DosStatus::Success();
}

DosStatus SimulatedDos::RestoreReplacement(std::string_view path, bool only_look,
                                           bool& restored) {
  restored = false;
  if (std::optional<DosFault> fault =
          BeginCall(DosService::kRestoreReplacement, std::string(path))) {
    return FailBy(*fault, DosService::kRestoreReplacement);
  }
  if (DeviceNamed(path) != DeviceKind::kNone) return DosStatus::Success();
  Location location;
  if (LocateError error = disks_.Locate(path, location); error != LocateError::kNone) {
    return FailLocate(error);
  }
  // Having nothing to restore is a success with restored false, here and in the tests below. Only
  // a planned fault or a path that cannot be located makes the call fail.
  if (location.name.empty() || location.Entry()) return DosStatus::Success();
  constexpr std::uint8_t kOfARun = attribute::kHidden | attribute::kSystem;
  char name[13];
  std::shared_ptr<Node> left;
  if (MakeDosReplacementName(location.name, name)) left = FindEntry(*location.directory, name);
  // Both the hidden and the system bit must be set and the other masked bits clear; the archive
  // bit is not looked at. A file that CreateReplacement made is hidden only, so it does not pass.
  if (!left || (left->attributes & (kOfARun | attribute::kReadOnly | attribute::kDirectory |
                                    attribute::kVolumeLabel)) != kOfARun) {
    return DosStatus::Success();
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(left->bytes.data());
  if (!IsWholeConfiguration(bytes, left->bytes.size(), 512)) return DosStatus::Success();
  // The flag is set before the return for only_look, so a caller that only looks learns that a
  // restore is possible while the disk stays as it was.
  restored = true;
  if (only_look) return DosStatus::Success();
  left->name = location.name;
  left->attributes = attribute::kArchive;
  return DosStatus::Success();
}

namespace {

// A set-aside name: ~KS, five digits, .OLD.
bool IsSetAsideName(std::string_view name) {
  // Twelve characters are three for "~KS", five digits and four for ".OLD". The length is tested
  // first, so the digit positions 3 to 7 surely exist.
  if (name.size() != 12 || !name.starts_with("~KS") || !name.ends_with(".OLD")) return false;
  return std::all_of(name.begin() + 3, name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; });
}

// The result keeps its dot, as in ".EXE", and is empty for a name without one, which CheckProgram
// then refuses as a wrong format. It is a view into the name passed in, so that string must
// outlive it.
std::string_view ExtensionOf(std::string_view name) {
  std::size_t dot = name.find('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

}  // namespace

DosStatus SimulatedDos::GetIdentity(std::string_view path, std::string& identity) {
  if (std::optional<DosFault> fault = BeginCall(DosService::kGetIdentity, std::string(path))) {
    return FailBy(*fault, DosService::kGetIdentity);
  }
  if (DeviceKind device = DeviceNamed(path); device != DeviceKind::kNone) {
    identity = device == DeviceKind::kCon ? "device CON" : "device NUL";
    return DosStatus::Success();
  }
  Location location;
  if (DosStatus status = LocateExistingEntry(path, location); status.failed) return status;
  // Setting a file aside and putting it back keep its node and so its identity, while a committed
  // replacement puts a new node under the name. The text means something only while the node
  // lives, as a later node may get the same address.
  identity = std::to_string(reinterpret_cast<std::uintptr_t>(location.Entry().get()));
  return DosStatus::Success();
}

DosStatus SimulatedDos::CheckProgram(std::string_view program) {
  if (std::optional<DosFault> fault = BeginCall(DosService::kCheckProgram, std::string(program))) {
    return FailBy(*fault, DosService::kCheckProgram);
  }
  if (DeviceNamed(program) != DeviceKind::kNone) return Fail(dos_code::kAccessDenied);
  Location location;
  if (DosStatus status = LocateExistingEntry(program, location); status.failed) return status;
  if (!IsFileEntry(*location.Entry())) return Fail(dos_code::kAccessDenied);
  std::string_view extension = ExtensionOf(location.name);
  if (extension != ".COM" && extension != ".EXE") return Fail(dos_code::kInvalidFormat);
  return DosStatus::Success();
}

DosStatus SimulatedDos::SetAside(std::string_view path, std::string& aside_path) {
  if (std::optional<DosFault> fault = BeginCall(DosService::kSetAside, std::string(path))) {
    return FailBy(*fault, DosService::kSetAside);
  }
  if (DeviceNamed(path) != DeviceKind::kNone) return Fail(dos_code::kAccessDenied);
  Location location;
  if (DosStatus status = LocateExistingEntry(path, location); status.failed) return status;
  std::shared_ptr<Node> entry = location.Entry();
  if (!IsDeletable(*entry)) return Fail(dos_code::kAccessDenied);
  std::string name;
  // The counter runs on across calls, and the first name is ~KS00000.OLD. The loop passes over
  // names already in the directory, such as one a test put there, so that two entries never share
  // a name.
  do {
    std::string number = std::to_string(100000 + set_asides_made_++ % 100000).substr(1);
    name = "~KS" + number + ".OLD";
  } while (FindEntry(*location.directory, name));
  entry->name = name;
  entry->attributes |= attribute::kHidden;
  // The two parts are joined without a separator, so directory_path has to end in one for PutBack
  // to find the file again.
  aside_path = location.directory_path + name;
  return DosStatus::Success();
}

DosStatus SimulatedDos::PutBack(std::string_view aside_path, std::string_view path) {
  if (std::optional<DosFault> fault = BeginCall(DosService::kPutBack, std::string(path))) {
    return FailBy(*fault, DosService::kPutBack);
  }
  Location aside;
  if (DosStatus status = LocateExistingEntry(aside_path, aside); status.failed) return status;
  Location location;
  if (LocateError error = disks_.Locate(path, location); error != LocateError::kNone) {
    return FailLocate(error);
  }
  // Putting back only renames the entry in its slot and moves nothing between directories, so both
  // paths must lead to the same one.
  if (location.name.empty() || ContainsWildcard(location.last) ||
      location.directory != aside.directory) {
    return Fail(dos_code::kPathNotFound);
  }
  if (location.Entry()) return Fail(dos_code::kAccessDenied);
  std::shared_ptr<Node> entry = aside.Entry();
  entry->name = location.name;
  // SetAside refuses a file that is already hidden, so for a file it renamed, the bit cleared here
  // is the one it set.
  entry->attributes &= static_cast<std::uint8_t>(~attribute::kHidden);
  return DosStatus::Success();
}

DosStatus SimulatedDos::RemoveSetAside(std::string_view directory) {
  if (std::optional<DosFault> fault =
          BeginCall(DosService::kRemoveSetAside, std::string(directory))) {
    return FailBy(*fault, DosService::kRemoveSetAside);
  }
  Location location;
  // The pattern is joined straight to the directory, which must therefore end in a separator or a
  // drive's colon: "C:\S" would become "C:\S*.*" and clear the root instead of C:\S.
  if (LocateError error = disks_.Locate(std::string(directory) + "*.*", location);
      error != LocateError::kNone) {
    return FailLocate(error);
  }
  std::vector<std::shared_ptr<Node>> found;
  for (const std::shared_ptr<Node>& entry : location.directory->slots) {
    // IsDeletable would not do here, since files set aside are hidden. The entries are gathered
    // first and removed afterwards, so that the slots do not change while the loop walks them.
    // Finding none is a success.
    if (entry && IsFileEntry(*entry) && IsSetAsideName(entry->name)) found.push_back(entry);
  }
  for (const std::shared_ptr<Node>& entry : found) RemoveEntry(*location.directory, *entry);
  return DosStatus::Success();
}

}  // namespace kestrion
