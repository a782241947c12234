// A file written anew without ever being emptied first: a new hidden file
// beside it, written, then put in its place, or removed; and the new file that
// a run killed half way through putting it in place left, put there.
#include "system/hosted/hosted_dos_services.h"

namespace kestrion {

DosStatus HostedDosServices::CreateReplacement(std::string_view path, FileHandle& handle) {
  BeginService(path);
  HostEntry entry;
  if (DosStatus status = LookUpFor(DosAct::kReplace, path, entry); status.failed) return status;
  HostFile file = 0;
  if (HostFault fault = host_->CreateNewFile(entry, file); fault.failed()) return Fail(fault);
  handle = AddFile({file, true, std::string(path), entry.host_path});
  return DosStatus::Success();
}

DosStatus HostedDosServices::CommitReplacement(FileHandle handle) {
  BeginService(handle);
  OpenFile* found = Find(handle);
  if (!found || !found->replacement) return Fail(dos_code::kInvalidHandle);
  OpenFile file = std::move(*found);
  files_.erase(handle);
  // The name must still lead to the file this run locked: an editor that saved
  // it by rename meanwhile keeps its file.
  if (!locks_.empty() && NamesAnotherFile(file.dos_path)) {
    host_->DiscardNewFile(file.file);
    return Fail(dos_code::kSharingViolation,
                "replaced during the run by another file, which is left as it is");
  }
  // A file made read-only, or a directory put under the name, since the
  // replacement began is not replaced either.
  HostEntry now;
  if (!host_->LookUp(file.dos_path, now).failed()) {
    if (std::optional<Refusal> refusal = RefusalFor(DosAct::kReplace, now)) {
      host_->DiscardNewFile(file.file);
      return Fail(*refusal);
    }
  }
  if (HostFault fault = host_->PutNewFileInPlace(file.file); fault.failed()) return Fail(fault);
  return DosStatus::Success();
}

DosStatus HostedDosServices::DiscardReplacement(FileHandle handle) {
  BeginService(handle);
  OpenFile* found = Find(handle);
  if (!found || !found->replacement) return Fail(dos_code::kInvalidHandle);
  HostFile file = found->file;
  files_.erase(handle);
  host_->DiscardNewFile(file);
  return DosStatus::Success();
}

DosStatus HostedDosServices::RestoreReplacement(std::string_view path, bool only_look,
                                                bool& restored) {
  BeginService(path);
  restored = false;
  HostEntry entry;
  if (HostFault fault = host_->LookUp(path, entry); fault.failed()) return Fail(fault);
  if (entry.kind != EntryKind::kMissing) return DosStatus::Success();
  HostFile file = 0;
  HostFile held = 0;
  bool found = false;
  if (HostFault fault = host_->OpenLeftNewFile(entry, file, held, found); fault.failed()) {
    return Fail(fault);
  }
  if (!found) return DosStatus::Success();
  if (only_look) {
    host_->Close(file);
    if (held != file) host_->Close(held);
    restored = true;
    return DosStatus::Success();
  }
  // The killed run's lock first: a run that is still between its two steps
  // holds it, and ends them itself. Then the new file's, which the run keeps.
  auto give_up = [&] {
    host_->Close(file);
    if (held != file) host_->Close(held);
  };
  RunLock* run_lock = nullptr;
  bool newly = false;
  if (DosStatus status = LockTheLockFile(entry, false, true, run_lock, newly); status.failed) {
    give_up();
    return status;
  }
  HostFile held_lock = 0;
  if (DosStatus status = WaitForLock(held, false, held_lock); status.failed) {
    give_up();
    return status;
  }
  HostFile lock = held_lock;
  if (held != file) {
    if (DosStatus status = WaitForLock(file, false, lock); status.failed) {
      host_->ReleaseLock(held_lock);
      give_up();
      return status;
    }
  }
  bool put = false;
  HostFault fault = host_->PutLeftNewFileInPlace(file, held, entry, put);
  if (held != file) host_->ReleaseLock(held_lock);
  std::string put_identity;
  if (put && !host_->IdentityOfOpen(lock, put_identity).failed()) {
    locks_.push_back({lock, put_identity, put_identity});
    restored = true;
  } else {
    host_->ReleaseLock(lock);
  }
  if (fault.failed()) return Fail(fault);
  return DosStatus::Success();
}

}  // namespace kestrion
