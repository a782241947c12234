// The simulated DOS as a host of the service cases: drive C: is the disk.
#include <stdexcept>

#include "contract/dos_contract.h"
#include "support/simulated_dos.h"

namespace kestrion::contract {
namespace {

constexpr std::uint8_t kShownBits =
    dos_attribute::kReadOnly | dos_attribute::kHidden | dos_attribute::kSystem;

class SimulatedHost : public ContractHost {
 public:
  DosServices& Dos() override { return dos_; }

  std::string PathOf(std::string_view relative) override {
    std::string path = "C:\\";
    for (char c : relative) path += c == '/' ? '\\' : c;
    return path;
  }

  std::string CannotMake(EntryKind kind) override {
    if (kind == EntryKind::kLink) return "DOS has no symbolic links";
    if (kind == EntryKind::kFifo) return "DOS has no FIFOs";
    return "";
  }

  std::string Diverges(std::string_view) override { return ""; }

  void Make(const Entry& entry) override {
    switch (entry.kind) {
      case EntryKind::kFile:
        dos_.AddFile(PathOf(entry.path), entry.bytes, entry.attributes);
        return;
      case EntryKind::kDirectory:
        dos_.AddDirectory(PathOf(entry.path));
        return;
      case EntryKind::kProgram:
        dos_.AddFile(PathOf(entry.path), "program", entry.attributes);
        return;
      case EntryKind::kLink:
      case EntryKind::kFifo:
        break;
    }
    throw std::invalid_argument("no such entry in the simulated DOS: " + entry.path);
  }

  Disk Read() override {
    Disk disk;
    ReadDirectory("", disk);
    return disk;
  }

  void RemoveElsewhere(std::string_view relative) override {
    dos_.SetAttributes(PathOf(relative), 0);
    if (dos_.Delete(PathOf(relative)).failed) throw std::runtime_error("cannot remove");
  }

  void ReplaceElsewhere(std::string_view relative, std::string_view bytes) override {
    // As a rename would: the name leads to another file from now on.
    RemoveElsewhere(relative);
    dos_.AddFile(PathOf(relative), bytes);
  }

  void MakeReadOnlyElsewhere(std::string_view relative) override {
    dos_.SetAttributes(PathOf(relative),
                       static_cast<std::uint8_t>(*dos_.Attributes(PathOf(relative)) |
                                                 dos_attribute::kReadOnly));
  }

  void LockElsewhere(std::string_view relative) override { dos_.LockElsewhere(PathOf(relative)); }

 private:
  void ReadDirectory(const std::string& relative, Disk& disk) {
    for (const std::string& name : dos_.ListDirectory(PathOf(relative))) {
      std::string path = relative.empty() ? name : relative + "/" + name;
      std::uint8_t attributes = *dos_.Attributes(PathOf(path));
      if (attributes & dos_attribute::kDirectory) {
        disk.push_back(Directory(path));
        ReadDirectory(path, disk);
      } else {
        disk.push_back(File(path, *dos_.FileBytes(PathOf(path)),
                            static_cast<std::uint8_t>(attributes & kShownBits)));
      }
    }
  }

  SimulatedDos dos_;
};

}  // namespace

std::unique_ptr<ContractHost> MakeContractHost() { return std::make_unique<SimulatedHost>(); }

}  // namespace kestrion::contract
