// The run's lock (5Ch): one run at a time works on a configuration. A lock held
// by another run is waited for, up to the host's lock wait (a check tries it
// once). The lock is on a hidden lock file of the configuration's own, which
// nothing replaces, so that it reaches a run on another machine through a
// share as well. It is taken by the configuration's name before the
// configuration is opened, and the handle reads the configuration as opened
// under it.
// Where no lock file can be had (a directory the run may not write), the
// configuration itself is locked, and once that lock is held the name must
// still lead to the locked file, since the run before may have put a new one
// in place while this one waited. Either way the name must lead to the file
// that is read.
#include <chrono>

#include "system/hosted/hidden_names.h"
#include "system/hosted/hosted_dos_services.h"
#include "system/short_names.h"

namespace kestrion {
namespace {

constexpr int kLockRetryMs = 10;

}  // namespace

DosStatus HostedDosServices::LockForRun(FileHandle handle, std::string_view path,
                                        bool& still_named) {
  return TakeRunLock(handle, path, false, still_named);
}

DosStatus HostedDosServices::TryLockForRun(FileHandle handle, std::string_view path,
                                           bool& still_named) {
  return TakeRunLock(handle, path, true, still_named);
}

DosStatus HostedDosServices::LockNameForRun(std::string_view path, bool once) {
  BeginService(path);
  HostEntry named;
  // What the name leads to is for the open to report.
  if (host_->LookUp(path, named).failed()) return DosStatus::Success();
  bool missing = named.kind == EntryKind::kMissing;
  if (named.kind != EntryKind::kFile && !missing) return DosStatus::Success();
  account_.NoteHostPath(named.host_path);
  // The lock file is named for the configuration as its directory holds it,
  // which a name without a file cannot tell: a lock file of that name in
  // another case, as a look-up takes it, tells it instead.
  if (missing) {
    PathParts parts = SplitPath(path);
    HostEntry lock_file;
    std::string lock_name = LockFileNameOf(parts.last);
    if (!host_->LookUp(std::string(parts.directory) + lock_name, lock_file).failed() &&
        lock_file.kind == EntryKind::kFile && !lock_file.link &&
        lock_file.name.size() == lock_name.size()) {
      if (std::string_view stored = FileNameOfLockFile(lock_file.name); !stored.empty()) {
        named.name = stored;
        named.host_path = host_->JoinPath(named.directory, named.name);
      }
    }
  }
  // A share may show no file under the name for a moment while the run ahead
  // puts its new one in place: its lock file is there all the same, and the
  // run waits for it. A file that stays missing is missing, as without the
  // lock, and gets no lock file of its own.
  RunLock* held = nullptr;
  bool newly = false;
  DosStatus status = LockTheLockFile(named, once, !once && !missing, held, newly);
  if (status.failed && missing) return DosStatus::Success();
  return status;
}

DosStatus HostedDosServices::TakeRunLock(FileHandle handle, std::string_view path, bool once,
                                         bool& still_named) {
  BeginService(handle);
  still_named = false;
  OpenFile* file = Find(handle);
  if (!file) return Fail(dos_code::kInvalidHandle);
  // Only a file can be locked: a device has no bytes to lock.
  std::uint16_t info = 0;
  if (HostFault fault = host_->GetDeviceInformation(file->file, info); fault.failed()) {
    return Fail(fault);
  }
  if ((info & device_info::kCharacterDevice) != 0) {
    return Fail(dos_code::kInvalidFunction, "a device, which has no lock");
  }
  HostEntry named;
  bool names_a_file = !host_->LookUp(path, named).failed() && named.kind == EntryKind::kFile;
  std::string opened;
  bool opened_known = !host_->IdentityOfOpen(file->file, opened).failed() && !opened.empty();
  auto leads_to_opened = [&] { return names_a_file && opened_known && named.identity == opened; };

  // A check makes no lock file: where there is none yet, it tries the
  // configuration's own lock, as a run in a directory it may not write takes it.
  RunLock* held = nullptr;
  bool newly = false;
  if (names_a_file) {
    if (DosStatus status = LockTheLockFile(named, once, !once, held, newly); status.failed) {
      return status;
    }
  }
  if (held) {
    still_named = leads_to_opened();
    // The file opened before the lock was held may be one that the run before
    // has replaced since, and a share need not show that by its identity: the
    // handle reads the file as opened under the lock.
    HostFile fresh = 0;
    if (still_named && newly) {
      if (host_->Open(named, OpenIntent::kRead, fresh).failed()) {
        still_named = false;
      } else {
        host_->Close(file->file);
        file->file = fresh;
      }
    }
    if (still_named) held->file_identity = opened;
    return DosStatus::Success();
  }

  // A file this run put in place locked keeps that lock.
  held = HeldLockOf(file->file);
  if (held) {
    still_named = leads_to_opened();
    return DosStatus::Success();
  }
  HostFile lock = 0;
  if (DosStatus status = WaitForLock(file->file, once, lock); status.failed) return status;
  // Now that the lock is held, the file may have been replaced while this run waited.
  HostEntry now;
  still_named = !host_->LookUp(path, now).failed() && now.kind == EntryKind::kFile &&
                opened_known && now.identity == opened;
  if (still_named) {
    locks_.push_back({lock, opened, opened});
  } else {
    host_->ReleaseLock(lock);
  }
  return DosStatus::Success();
}

DosStatus HostedDosServices::LockTheLockFile(const HostEntry& entry, bool once, bool make,
                                             RunLock*& held, bool& newly) {
  held = nullptr;
  newly = false;
  HostFile lock_file = 0;
  bool found = false;
  if (HostFault fault = host_->OpenLockFile(entry, make, lock_file, found); fault.failed()) {
    return Fail(fault);
  }
  if (!found) return DosStatus::Success();
  std::string identity;
  if (HostFault fault = host_->IdentityOfOpen(lock_file, identity); fault.failed()) {
    host_->Close(lock_file);
    return Fail(fault);
  }
  for (RunLock& each : locks_) {
    if (each.lock_identity == identity) held = &each;
  }
  if (held) {
    host_->Close(lock_file);
    return DosStatus::Success();
  }
  HostFile lock = 0;
  DosStatus status = WaitForLock(lock_file, once, lock);
  host_->Close(lock_file);
  if (status.failed) return status;
  locks_.push_back({lock, identity, {}});
  held = &locks_.back();
  newly = true;
  return DosStatus::Success();
}

DosStatus HostedDosServices::WaitForLock(HostFile file, bool once, HostFile& lock) {
  int wait_ms = host_->LockWaitMs();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (bool taken = false; !taken;) {
    if (HostFault fault = host_->TryLock(file, taken, lock); fault.failed()) return Fail(fault);
    if (taken) break;
    if (once) {
      return Fail(dos_code::kLockViolation,
                  "another run holds its lock, which a check does not wait for");
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return Fail(dos_code::kLockViolation,
                  "another run held its lock for " + std::to_string(wait_ms / 1000) + " seconds");
    }
    host_->Pause(kLockRetryMs);
  }
  return DosStatus::Success();
}

HostedDosServices::RunLock* HostedDosServices::HeldLockOf(HostFile file) {
  std::string identity;
  if (locks_.empty() || host_->IdentityOfOpen(file, identity).failed() || identity.empty()) {
    return nullptr;
  }
  for (RunLock& each : locks_) {
    if (each.file_identity == identity) return &each;
  }
  return nullptr;
}

bool HostedDosServices::NamesAnotherFile(std::string_view dos_path) {
  HostEntry named;
  // A name that leads to no file any more gets the new one, as it would without a run.
  if (host_->LookUp(dos_path, named).failed() || named.kind != EntryKind::kFile ||
      named.identity.empty()) {
    return false;
  }
  for (const RunLock& each : locks_) {
    if (each.file_identity == named.identity) return false;
  }
  return true;
}

}  // namespace kestrion
