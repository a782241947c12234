// The installed screen set aside while the new one is copied: each file renamed
// to a hidden name of its own, ".kestrn-", eight hexadecimal digits and the
// host's ending, which no DOS listing shows, and dropped once the copies are
// checked.
#include "system/hosted/hidden_names.h"
#include "system/hosted/hosted_dos_services.h"

namespace kestrion {
namespace {

constexpr std::string_view kSetAsidePrefix = ".kestrn-";
constexpr int kNameAttempts = 100;

}  // namespace

DosStatus HostedDosServices::SetAside(std::string_view path, std::string& aside_path) {
  BeginService(path);
  HostEntry entry;
  // What Delete would refuse is not set aside either.
  if (DosStatus status = LookUpFor(DosAct::kDelete, path, entry); status.failed) return status;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string aside;
    HostFault fault = host_->RenameAside(
        entry, RandomHiddenName(kSetAsidePrefix, host_->SetAsideEnding()), aside);
    if (fault.code == dos_code::kFileExists) continue;
    if (fault.failed()) return Fail(fault);
    set_aside_[aside] = entry.host_path;
    aside_path = aside;
    return DosStatus::Success();
  }
  return Fail(dos_code::kAccessDenied, "no free hidden name to set it aside under");
}

DosStatus HostedDosServices::PutBack(std::string_view aside_path, std::string_view path) {
  BeginService(path);
  auto it = set_aside_.find(std::string(aside_path));
  if (it == set_aside_.end()) return Fail(dos_code::kFileNotFound);
  account_.NoteHostPath(it->second);
  if (HostFault fault = host_->RenameBack(it->first, it->second); fault.failed()) {
    return Fail(fault);
  }
  set_aside_.erase(it);
  return DosStatus::Success();
}

DosStatus HostedDosServices::RemoveSetAside(std::string_view directory) {
  BeginService(directory);
  std::string host_directory;
  if (HostFault fault = host_->LookUpDirectory(directory, host_directory); fault.failed()) {
    return Fail(fault);
  }
  account_.NoteHostPath(host_directory);
  std::vector<ListedName> names;
  if (HostFault fault = host_->ReadDirectory(host_directory, {}, names); fault.failed()) {
    return Fail(fault);
  }
  std::string_view ending = host_->SetAsideEnding();
  for (const ListedName& name : names) {
    if (!IsRandomHiddenName(name.host_name, kSetAsidePrefix, ending)) continue;
    std::string path = host_->JoinPath(host_directory, name.host_name);
    if (HostFault fault = host_->DeleteListed(host_directory, name.host_name); fault.failed()) {
      account_.NoteHostPath(path);
      return Fail(fault);
    }
    set_aside_.erase(path);
  }
  return DosStatus::Success();
}

}  // namespace kestrion
