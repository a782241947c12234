// The run's lock (5Ch): one run at a time works on a configuration. A lock held
// by another run is waited for, up to the host's lock wait (a check tries it
// once); once it is held, the name must still lead to the locked file, since
// the run before may have put a new one in place while this one waited.
#include <chrono>

#include "system/hosted/hosted_dos_services.h"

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
  // A file this run put in place locked keeps that lock.
  std::optional<HostFile> held = HeldLockOf(file->file);
  HostFile lock = held.value_or(0);
  if (!held) {
    if (DosStatus status = WaitForLock(file->file, once, lock); status.failed) return status;
  }
  HostEntry named;
  std::string locked;
  still_named = !host_->LookUp(path, named).failed() && named.kind == EntryKind::kFile &&
                !host_->IdentityOfOpen(lock, locked).failed() && named.identity == locked;
  if (held) return DosStatus::Success();
  if (still_named) {
    locks_.push_back(lock);
  } else {
    host_->ReleaseLock(lock);
  }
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

std::optional<HostFile> HostedDosServices::HeldLockOf(HostFile file) {
  std::string identity;
  if (locks_.empty() || host_->IdentityOfOpen(file, identity).failed() || identity.empty()) {
    return std::nullopt;
  }
  for (HostFile lock : locks_) {
    std::string locked;
    if (!host_->IdentityOfOpen(lock, locked).failed() && locked == identity) return lock;
  }
  return std::nullopt;
}

bool HostedDosServices::NamesAnotherFile(std::string_view dos_path) {
  HostEntry named;
  // A name that leads to no file any more gets the new one, as it would without a run.
  if (host_->LookUp(dos_path, named).failed() || named.kind != EntryKind::kFile ||
      named.identity.empty()) {
    return false;
  }
  for (HostFile lock : locks_) {
    std::string locked;
    if (!host_->IdentityOfOpen(lock, locked).failed() && locked == named.identity) return false;
  }
  return true;
}

}  // namespace kestrion
