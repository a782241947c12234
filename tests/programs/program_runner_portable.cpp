// The parts of the runner that are the same on every host.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "program_runner.h"

namespace kestrion::testing {

namespace fs = std::filesystem;

std::string VisibleText(const std::string& console_bytes) {
  std::string text;
  for (std::size_t i = 0; i < console_bytes.size(); ++i) {
    char c = console_bytes[i];
    if (c == '\r' || c == '\n') continue;
    if (c != '\x1b') {
      text += c;
      continue;
    }
    if (i + 1 >= console_bytes.size()) break;
    char kind = console_bytes[++i];
    if (kind == '[') {
      // A control sequence ends at its final byte, from "@" to "~".
      while (++i < console_bytes.size() && (console_bytes[i] < 0x40 || console_bytes[i] > 0x7e)) {
      }
    } else if (kind == ']') {
      // An operating system command (a window title) ends at BEL or ESC "\".
      while (++i < console_bytes.size() && console_bytes[i] != '\x07') {
        if (console_bytes[i] == '\x1b' && i + 1 < console_bytes.size() &&
            console_bytes[i + 1] == '\\') {
          ++i;
          break;
        }
      }
    }
  }
  return text;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // Read-only files and directories must not keep the tree from going.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

void ScratchDirectory::MakeDirectory(const std::string& relative) const {
  fs::create_directories(*this / relative);
}

void ScratchDirectory::WriteFile(const std::string& relative, const std::string& bytes) const {
  std::ofstream file(*this / relative, std::ios::binary | std::ios::trunc);
  file << bytes;
  if (!file) throw std::runtime_error("cannot write " + relative);
}

std::optional<std::string> ScratchDirectory::ReadFile(const std::string& relative) const {
  std::ifstream file(*this / relative, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

bool ScratchDirectory::Exists(const std::string& relative) const {
  std::error_code error;
  return fs::exists(fs::symlink_status(*this / relative, error));
}

std::vector<std::string> ScratchDirectory::List(const std::string& relative) const {
  std::vector<std::string> names = DirectoryOrder(relative);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ScratchDirectory::DirectoryOrder(const std::string& relative) const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(*this / relative)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

std::map<std::string, std::string> ScratchDirectory::Snapshot() const {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path_)) {
    std::string relative = fs::relative(entry.path(), path_).string();
    files[relative] = entry.is_regular_file() ? ReadFile(relative).value_or("?") : "<dir>";
  }
  return files;
}

void ScratchDirectory::MakeReadOnly(const std::string& relative) const {
  fs::permissions(*this / relative, fs::perms::owner_write | fs::perms::group_write |
                                        fs::perms::others_write,
                  fs::perm_options::remove);
}

}  // namespace kestrion::testing
