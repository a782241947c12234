// The POSIX back end as a host of the service cases: drive X: is a scratch
// directory, with DOS attributes in user.DOSATTRIB.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "contract/dos_contract.h"
#include "programs/program_runner.h"
#include "system/posix/posix_dos_services.h"

namespace kestrion::contract {
namespace {

namespace fs = std::filesystem;

// How long a back end here waits for a lock held elsewhere.
constexpr int kLockWaitMs = 300;

std::unique_ptr<DosServices> MakeServices(const std::string& drive) {
  PosixHostSetup setup;
  setup.environment = {"KESTRION_DRIVE_X=" + drive};
  setup.terminal_path = "/nonexistent/terminal";
  setup.lock_wait_ms = kLockWaitMs;
  return MakePosixDosServices(std::move(setup));
}

std::uint8_t DosAttributesOf(const std::string& path, const struct stat& info) {
  char value[32] = {};
  ssize_t size = getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
  unsigned bits = size > 0 ? static_cast<unsigned>(std::strtoul(value, nullptr, 16)) : 0;
  if ((info.st_mode & S_IWUSR) == 0) bits |= dos_attribute::kReadOnly;
  return static_cast<std::uint8_t>(
      bits & (dos_attribute::kReadOnly | dos_attribute::kHidden | dos_attribute::kSystem));
}

class PosixHost : public ContractHost {
 public:
  DosServices& Dos() override { return *dos_; }

  std::string PathOf(std::string_view relative) override {
    std::string path = "X:\\";
    for (char c : relative) path += c == '/' ? '\\' : c;
    return path;
  }

  std::string CannotMake(EntryKind) override { return ""; }

  std::string Diverges(std::string_view) override {
    return "";
  }

  void Make(const Entry& entry) override {
    std::string path = disk_ / entry.path;
    switch (entry.kind) {
      case EntryKind::kFile:
        disk_.WriteFile(entry.path, entry.bytes);
        if (entry.attributes != 0) disk_.SetDosAttributes(entry.path, entry.attributes);
        return;
      case EntryKind::kDirectory:
        disk_.MakeDirectory(entry.path);
        return;
      case EntryKind::kProgram:
        disk_.WriteFile(entry.path, "#!/bin/sh\nexit 0\n");
        if (chmod(path.c_str(), 0755) != 0) throw std::runtime_error("chmod " + entry.path);
        return;
      case EntryKind::kLink:
        if (symlink(entry.bytes.c_str(), path.c_str()) != 0) {
          throw std::runtime_error("symlink " + entry.path);
        }
        return;
      case EntryKind::kFifo:
        if (mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + entry.path);
        return;
    }
  }

  Disk Read() override {
    Disk disk;
    for (const fs::directory_entry& found : fs::recursive_directory_iterator(disk_.path())) {
      // Lexically, so that a link is named as itself, not as what it leads to.
      std::string relative = found.path().lexically_relative(disk_.path()).string();
      std::string path = found.path().string();
      // The run's lock file is the host's own, where DOS has none.
      std::string name = found.path().filename().string();
      if (name.starts_with(".kestrn-") && name.ends_with(".lock")) continue;
      struct stat info;
      if (lstat(path.c_str(), &info) != 0) throw std::runtime_error("lstat " + relative);
      if (S_ISLNK(info.st_mode)) {
        disk.push_back(Link(relative, fs::read_symlink(found.path()).string()));
      } else if (S_ISFIFO(info.st_mode)) {
        disk.push_back(Fifo(relative));
      } else if (S_ISDIR(info.st_mode)) {
        disk.push_back(Directory(relative));
      } else {
        disk.push_back(File(relative, disk_.ReadFile(relative).value_or("?"),
                            DosAttributesOf(path, info)));
      }
    }
    return disk;
  }

  void RemoveElsewhere(std::string_view relative) override {
    if (unlink((disk_ / std::string(relative)).c_str()) != 0) {
      throw std::runtime_error("unlink " + std::string(relative));
    }
  }

  void ReplaceElsewhere(std::string_view relative, std::string_view bytes) override {
    std::string name(relative);
    disk_.WriteFile(name + ".new", std::string(bytes));
    if (rename((disk_ / (name + ".new")).c_str(), (disk_ / name).c_str()) != 0) {
      throw std::runtime_error("rename " + name);
    }
  }

  void MakeReadOnlyElsewhere(std::string_view relative) override {
    disk_.MakeReadOnly(std::string(relative));
  }

  void LockElsewhere(std::string_view relative) override {
    other_run_ = MakeServices(disk_.path());
    FileHandle handle = -1;
    bool still_named = false;
    if (other_run_->Open(PathOf(relative), AccessMode::kRead, handle).failed ||
        other_run_->LockForRun(handle, PathOf(relative), still_named).failed || !still_named) {
      throw std::runtime_error("the other run cannot lock " + std::string(relative));
    }
  }

 private:
  testing::ScratchDirectory disk_;
  std::unique_ptr<DosServices> dos_ = MakeServices(disk_.path());
  std::unique_ptr<DosServices> other_run_;
};

}  // namespace

std::unique_ptr<ContractHost> MakeContractHost() { return std::make_unique<PosixHost>(); }

}  // namespace kestrion::contract
