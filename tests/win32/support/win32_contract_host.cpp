// The Windows back end as a host of the service cases: the disk is a scratch
// directory, named by its full Windows path.
#include <filesystem>
#include <stdexcept>

#include "contract/dos_contract.h"
#include "programs/program_runner.h"
#include "support/win32_fixture.h"
#include "system/win32/win32_dos_services.h"

namespace kestrion::contract {
namespace {

namespace fs = std::filesystem;

// How long a back end here waits for a lock held elsewhere.
constexpr int kLockWaitMs = 300;

using testing::CreateCapture;

// Runs the services under test on disk_, while the methods ending in Elsewhere play another
// program: they change the files by direct Windows calls, or through a second set of services.
class Win32Host : public ContractHost {
 public:
  Win32Host()
      : output_(CreateCapture(fs::path(captures_ / "STDOUT"))),
        error_(CreateCapture(fs::path(captures_ / "STDERR"))),
        dos_(MakeServices()) {}

  ~Win32Host() override {
    // Both sets of services were given the two capture handles, so they go before the handles are
    // closed, and the handles before captures_ is destroyed.
    dos_.reset();
    other_run_.reset();
    CloseHandle(output_);
    CloseHandle(error_);
  }

  DosServices& Dos() override { return *dos_; }

  // "SUB/A.TXT" becomes the scratch directory's path followed by "\SUB\A.TXT".
  std::string PathOf(std::string_view relative) override {
    std::string path = disk_.path() + "\\";
    for (char c : relative) path += c == '/' ? '\\' : c;
    return path;
  }

  std::string CannotMake(EntryKind kind) override {
    // The two kinds refused here are those for which Make throws; change them together.
    if (kind == EntryKind::kLink) {
      return "no symbolic links here: Wine's CreateSymbolicLinkW makes none (the replacement "
             "tests make theirs with the host's ln)";
    }
    if (kind == EntryKind::kFifo) return "Windows has no FIFOs";
    return "";
  }

  std::string Diverges(std::string_view) override {
    return "";
  }

  void Make(const Entry& entry) override {
    switch (entry.kind) {
      case EntryKind::kFile:
        disk_.WriteFile(entry.path, entry.bytes);
        // Set after the bytes are written, since a file already read-only could not be opened for
        // writing.
        if (entry.attributes != 0) disk_.SetDosAttributes(entry.path, entry.attributes);
        return;
      case EntryKind::kDirectory:
        disk_.MakeDirectory(entry.path);
        return;
      case EntryKind::kProgram:
        disk_.WriteFile(entry.path, "MZ, a program's header");
        return;
      case EntryKind::kLink:
      case EntryKind::kFifo:
        break;
    }
    throw std::invalid_argument("no such entry here: " + entry.path);
  }

  Disk Read() override {
    // The entries come in the order the directory iterator finds them, which the standard leaves
    // open. Names use "/", the form that Make and PathOf take.
    Disk disk;
    for (const fs::directory_entry& found : fs::recursive_directory_iterator(disk_.path())) {
      std::string relative = found.path().lexically_relative(disk_.path()).generic_string();
      // The run's lock file is the host's own, where DOS has none.
      std::string name = found.path().filename().string();
      if (name.starts_with(".kestrn-") && name.ends_with(".lock")) continue;
      DWORD attributes = GetFileAttributesW(found.path().c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) throw std::runtime_error("attributes " + relative);
      if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        disk.push_back(Directory(relative));
      } else {
        // A file that gives no bytes is listed with "?" instead of ending the reading. Only three
        // attribute bits are kept: a read-only file with the archive bit, 0x21, is listed with
        // 0x01, as Windows sets the archive bit on new files by itself.
        disk.push_back(File(relative, disk_.ReadFile(relative).value_or("?"),
                            static_cast<std::uint8_t>(
                                attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                              FILE_ATTRIBUTE_SYSTEM))));
      }
    }
    return disk;
  }

  void RemoveElsewhere(std::string_view relative) override {
    if (!DeleteFileW(Wide(relative).c_str())) {
      throw std::runtime_error("DeleteFile " + std::string(relative));
    }
  }

  // The old file goes out of the disk first, as a rename would take it: Wine
  // moves no file over one that a handle holds open.
  void ReplaceElsewhere(std::string_view relative, std::string_view bytes) override {
    // Numbered OLD1, OLD2 and so on, since a move with flags 0 replaces no existing file. In
    // captures_ the old file stays out of what Read lists.
    std::wstring away = fs::path(captures_ / ("OLD" + std::to_string(++replaced_))).wstring();
    if (!MoveFileExW(Wide(relative).c_str(), away.c_str(), 0)) {
      throw std::runtime_error("MoveFileEx " + std::string(relative));
    }
    disk_.WriteFile(std::string(relative), std::string(bytes));
  }

  void MakeReadOnlyElsewhere(std::string_view relative) override {
    DWORD attributes = GetFileAttributesW(Wide(relative).c_str());
    // The other attributes are kept by the OR. A missing file is noticed here: its attributes read
    // as invalid, and setting them fails as well.
    if (!SetFileAttributesW(Wide(relative).c_str(), attributes | FILE_ATTRIBUTE_READONLY)) {
      throw std::runtime_error("SetFileAttributes " + std::string(relative));
    }
  }

  void LockElsewhere(std::string_view relative) override {
    // Held in a member so that the second run outlives this call, with its file open and locked
    // while the case goes on. still_named must come back true, or the lock would be on a file no
    // longer under that name.
    other_run_ = MakeServices();
    FileHandle handle = -1;
    bool still_named = false;
    if (other_run_->Open(PathOf(relative), AccessMode::kRead, handle).failed ||
        other_run_->LockForRun(handle, PathOf(relative), still_named).failed || !still_named) {
      throw std::runtime_error("the other run cannot lock " + std::string(relative));
    }
  }

 private:
  // Needs output_ and error_ already set. Both runs get the same setup, so a lock held by one
  // keeps the other waiting 300 ms, not longer.
  std::unique_ptr<DosServices> MakeServices() {
    Win32HostSetup setup;
    setup.command_line = L"kestrn.exe";
    setup.lock_wait_ms = kLockWaitMs;
    setup.standard_output = output_;
    setup.standard_error = error_;
    return MakeWin32DosServices(std::move(setup));
  }

  std::wstring Wide(std::string_view relative) const {
    return fs::path(disk_.path() + "/" + std::string(relative)).wstring();
  }

  // Members are built in this order: the capture files need captures_, and MakeServices, called
  // for dos_, needs both handles.
  testing::ScratchDirectory captures_;
  HANDLE output_;
  HANDLE error_;
  testing::ScratchDirectory disk_;
  std::unique_ptr<DosServices> dos_;
  std::unique_ptr<DosServices> other_run_;
  int replaced_ = 0;
};

}  // namespace

std::unique_ptr<ContractHost> MakeContractHost() { return std::make_unique<Win32Host>(); }

}  // namespace kestrion::contract
