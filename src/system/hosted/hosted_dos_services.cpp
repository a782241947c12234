#include "system/hosted/hosted_dos_services.h"

#include "system/ascii_case.h"
#include "system/short_names.h"

namespace kestrion {
namespace {

// DOS gives out handles from 5 on; 0 to 4 are the standard devices.
constexpr FileHandle kFirstHandle = 5;

}  // namespace

HostedDosServices::HostedDosServices(std::unique_ptr<HostPrimitives> host)
    : host_(std::move(host)) {}

HostedDosServices::~HostedDosServices() {
  for (auto& [handle, file] : files_) {
    // A new file never put in place was never any file's content.
    if (file.replacement) {
      host_->DiscardNewFile(file.file);
    } else {
      host_->Close(file.file);
    }
  }
  for (const RunLock& held : locks_) host_->ReleaseLock(held.lock);
}

void HostedDosServices::WriteString(std::string_view text) {
  for (char c : text) host_->WriteCharacter(static_cast<std::uint8_t>(c));
}

void HostedDosServices::BeginService(FileHandle handle) {
  const OpenFile* file = Find(handle);
  account_.Begin(file ? std::string_view(file->dos_path) : std::string_view());
  if (file) account_.NoteHostPath(file->host_path);
}

std::string HostedDosServices::ShownHostPath() const {
  return account_.host_path().empty() ? std::string()
                                      : host_->ShownHostPath(account_.host_path());
}

DosStatus HostedDosServices::Fail(DosErrorCode code, std::string reason) {
  if (reason.empty()) reason = host_->ReasonFor(code, account_.dos_path());
  return account_.Fail(code, std::move(reason), ShownHostPath());
}

DosStatus HostedDosServices::Fail(const HostFault& fault) {
  if (!fault.critical) return Fail(fault.code, fault.reason);
  return account_.FailCritical(fault.code, *fault.critical, fault.reason, ShownHostPath());
}

DosStatus HostedDosServices::Fail(const Refusal& refusal) {
  return Fail(refusal.code, std::string(RefusalWords(refusal.kind, host_->ReadOnlyWords())));
}

DosStatus HostedDosServices::LookUpFor(DosAct act, std::string_view path, HostEntry& entry) {
  // A wildcard names no file that DOS could make.
  if ((act == DosAct::kCreate || act == DosAct::kReplace) &&
      SplitPath(path).last.find_first_of("*?") != std::string_view::npos) {
    return Fail(dos_code::kPathNotFound, "a name with a wildcard");
  }
  if (HostFault fault = host_->LookUp(path, entry); fault.failed()) return Fail(fault);
  account_.NoteHostPath(entry.host_path);
  if (std::optional<Refusal> refusal = RefusalFor(act, entry)) return Fail(*refusal);
  return DosStatus::Success();
}

HostedDosServices::OpenFile* HostedDosServices::Find(FileHandle handle) {
  auto it = files_.find(handle);
  return it == files_.end() ? nullptr : &it->second;
}

FileHandle HostedDosServices::AddFile(OpenFile file) {
  FileHandle number = kFirstHandle;
  while (files_.count(number)) ++number;
  files_[number] = std::move(file);
  return number;
}

DosStatus HostedDosServices::LookUpAndOpen(DosAct act, std::string_view path,
                                           OpenIntent intent, FileHandle& handle) {
  HostEntry entry;
  if (DosStatus status = LookUpFor(act, path, entry); status.failed) return status;
  // Every rewrite of a configuration puts a new plain file under its name, so
  // a run that opens it while another run finishes may find the name gone over
  // to the new file between its look and its open: it looks again. Anything
  // else under the name by then, or a name that keeps changing, is refused.
  constexpr int kLooks = 3;
  for (int look = 1;; ++look) {
    HostFile file = 0;
    HostFault fault = host_->Open(entry, intent, file);
    if (!fault.failed()) {
      handle = AddFile({file, false, std::string(path), entry.host_path});
      return DosStatus::Success();
    }
    if (!fault.replaced_since_look || look == kLooks) return Fail(fault);
    HostEntry again;
    if (LookUpFor(act, path, again).failed || !again.ordinary()) return Fail(fault);
    entry = std::move(again);
  }
}

DosStatus HostedDosServices::Open(std::string_view path, AccessMode mode, FileHandle& handle) {
  BeginService(path);
  bool reading = mode == AccessMode::kRead;
  return LookUpAndOpen(reading ? DosAct::kOpenForReading : DosAct::kOpenForWriting, path,
                       reading ? OpenIntent::kRead : OpenIntent::kWrite, handle);
}

DosStatus HostedDosServices::Create(std::string_view path, FileHandle& handle) {
  BeginService(path);
  return LookUpAndOpen(DosAct::kCreate, path, OpenIntent::kCreate, handle);
}

DosStatus HostedDosServices::GetDeviceInformation(FileHandle handle, std::uint16_t& info) {
  BeginService(handle);
  OpenFile* file = Find(handle);
  if (!file) return Fail(dos_code::kInvalidHandle);
  if (HostFault fault = host_->GetDeviceInformation(file->file, info); fault.failed()) {
    return Fail(fault);
  }
  return DosStatus::Success();
}

DosStatus HostedDosServices::SetRawMode(FileHandle handle) {
  BeginService(handle);
  OpenFile* file = Find(handle);
  if (!file) return Fail(dos_code::kInvalidHandle);
  host_->EnterRawMode(file->file);
  return DosStatus::Success();
}

DosStatus HostedDosServices::SeekFromStart(FileHandle handle, std::uint32_t offset) {
  BeginService(handle);
  OpenFile* file = Find(handle);
  if (!file) return Fail(dos_code::kInvalidHandle);
  // A device has no position; DOS accepts the seek and nothing happens.
  if (HostFault fault = host_->SeekFromStart(file->file, offset); fault.failed()) {
    return Fail(fault);
  }
  return DosStatus::Success();
}

DosStatus HostedDosServices::Read(FileHandle handle, std::uint8_t* buffer, std::size_t size,
                                  std::size_t& count) {
  BeginService(handle);
  count = 0;
  OpenFile* file = Find(handle);
  if (!file) return Fail(dos_code::kInvalidHandle);
  if (HostFault fault = host_->Read(file->file, buffer, size, count); fault.failed()) {
    count = 0;
    return Fail(fault);
  }
  return DosStatus::Success();
}

DosStatus HostedDosServices::Write(FileHandle handle, const std::uint8_t* data, std::size_t size,
                                   std::size_t& count) {
  BeginService(handle);
  count = 0;
  OpenFile* file = Find(handle);
  if (!file) return Fail(dos_code::kInvalidHandle);
  // A write of nothing cuts the file where it stands.
  HostFault fault = size == 0 ? host_->CutAtPosition(file->file)
                              : host_->Write(file->file, data, size, count);
  if (fault.failed()) return Fail(fault);
  return DosStatus::Success();
}

DosStatus HostedDosServices::Close(FileHandle handle) {
  BeginService(handle);
  OpenFile* file = Find(handle);
  if (!file) return Fail(dos_code::kInvalidHandle);
  OpenFile closing = std::move(*file);
  files_.erase(handle);
  // A new file closed without being put in place is gone with its handle.
  if (closing.replacement) {
    host_->DiscardNewFile(closing.file);
    return DosStatus::Success();
  }
  if (HostFault fault = host_->Close(closing.file); fault.failed()) return Fail(fault);
  return DosStatus::Success();
}

DosStatus HostedDosServices::Delete(std::string_view path) {
  BeginService(path);
  HostEntry entry;
  if (DosStatus status = LookUpFor(DosAct::kDelete, path, entry); status.failed) return status;
  if (HostFault fault = host_->Delete(entry); fault.failed()) return Fail(fault);
  return DosStatus::Success();
}

DosStatus HostedDosServices::Execute(std::string_view program, std::string_view command_tail) {
  BeginService(program);
  // The host would end the command at a NUL byte and so run another one.
  if (command_tail.find('\0') != std::string_view::npos) {
    return Fail(dos_code::kInvalidFunction, "the command holds a NUL byte");
  }
  HostEntry entry;
  if (DosStatus status = LookUpFor(DosAct::kExecute, program, entry); status.failed) {
    return status;
  }
  child_ = {};
  if (HostFault fault = host_->Run(entry, command_tail, child_); fault.failed()) {
    child_ = {};
    return Fail(fault);
  }
  return DosStatus::Success();
}

DosStatus HostedDosServices::GetIdentity(std::string_view path, std::string& identity) {
  BeginService(path);
  HostEntry entry;
  if (HostFault fault = host_->LookUp(path, entry); fault.failed()) return Fail(fault);
  account_.NoteHostPath(entry.host_path);
  // A DOS device name is the same device wherever it is written, and with any
  // extension.
  if (entry.kind == EntryKind::kDevice && !entry.checked_at_open) {
    std::string_view name = SplitPath(path).last;
    identity = "device " + ToUpperAscii(name.substr(0, name.find('.')));
    return DosStatus::Success();
  }
  if (entry.identity.empty()) return Fail(dos_code::kFileNotFound);
  identity = entry.identity;
  return DosStatus::Success();
}

DosStatus HostedDosServices::CheckProgram(std::string_view program) {
  BeginService(program);
  HostEntry entry;
  if (DosStatus status = LookUpFor(DosAct::kCheckProgram, program, entry); status.failed) {
    return status;
  }
  if (HostFault fault = host_->CheckProgram(entry); fault.failed()) return Fail(fault);
  return DosStatus::Success();
}

}  // namespace kestrion
