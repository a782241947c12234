#include "dos_seam/fake_int21.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace kestrion::seam {
namespace {

constexpr std::uint16_t kDataSegment = 0x2000;
constexpr std::uint16_t kPspSegment = 0x1000;
constexpr std::uint16_t kEnvironmentSegment = 0x0F00;
// Paragraphs free beyond the program's block, as DOSBox leaves them.
constexpr std::uint16_t kFreeParagraphs = 0x9000;

constexpr std::uint16_t kInvalidFunction = 0x01;
constexpr std::uint16_t kFileNotFound = 0x02;
constexpr std::uint16_t kPathNotFound = 0x03;
constexpr std::uint16_t kAccessDenied = 0x05;
constexpr std::uint16_t kInvalidHandle = 0x06;
constexpr std::uint16_t kNotEnoughMemory = 0x08;
constexpr std::uint16_t kNoMoreFiles = 0x12;
constexpr std::uint16_t kFileExists = 0x50;
constexpr std::uint16_t kFailedOnCriticalError = 0x53;

FakeDos* current = nullptr;

FakeDos& Current() {
  if (current == nullptr) throw std::logic_error("the int 21h back end ran with no fake DOS");
  return *current;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// What DOS keeps of a name: eight letters and an extension of three.
std::string ShortName(const std::string& name) {
  std::size_t dot = name.find('.');
  std::string base = name.substr(0, std::min<std::size_t>(dot, 8));
  if (dot == std::string::npos) return base;
  std::string extension = name.substr(dot + 1, 3);
  return extension.empty() ? base : base + "." + extension;
}

// A name or a pattern in the eleven places of a directory entry.
std::string Places(const std::string& name) {
  std::string places(11, ' ');
  std::size_t dot = name.find('.');
  auto fill = [&](std::string part, std::size_t at, std::size_t size) {
    for (std::size_t i = 0; i < part.size() && i < size; ++i) {
      if (part[i] == '*') {
        std::fill(places.begin() + at + i, places.begin() + at + size, '?');
        return;
      }
      places[at + i] = part[i];
    }
  };
  fill(name.substr(0, dot), 0, 8);
  if (dot != std::string::npos) fill(name.substr(dot + 1), 8, 3);
  return places;
}

bool Matches(const std::string& pattern, const std::string& name) {
  std::string want = Places(pattern);
  std::string have = Places(name);
  for (std::size_t i = 0; i < 11; ++i) {
    if (want[i] != '?' && want[i] != have[i]) return false;
  }
  return true;
}

std::string Parent(const std::string& full) {
  std::size_t slash = full.rfind('\\');
  return slash <= 2 ? full.substr(0, 3) : full.substr(0, slash);
}

std::string LastName(const std::string& full) { return full.substr(full.rfind('\\') + 1); }

std::string Text(std::uint32_t address) {
  return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(address));
}

std::uint8_t* Bytes(std::uint32_t address) {
  return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(address));
}

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

std::string Quoted(const std::string& bytes) {
  std::string quoted = "\"";
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      quoted += "\\r";
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\\' || c == '"') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      quoted += "\\x" + Hex(byte, 2);
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

struct [[gnu::packed]] ExecParameters {
  std::uint16_t environment;
  std::uint16_t tail_offset;
  std::uint16_t tail_segment;
  std::uint16_t first_fcb_offset;
  std::uint16_t first_fcb_segment;
  std::uint16_t second_fcb_offset;
  std::uint16_t second_fcb_segment;
};

}  // namespace

FakeDos::FakeDos() {
  if (current != nullptr) throw std::logic_error("two fake DOSes at once");
  current = this;
  kestrion_psp_segment = kPspSegment;
  kestrion_critical_ran = 0;
  kestrion_critical_code = 0;
  kestrion_fail_allowed = 0;
  psp_[0x2C] = kEnvironmentSegment & 0xFF;
  psp_[0x2D] = kEnvironmentSegment >> 8;
  psp_[0x81] = '\r';
}

FakeDos::~FakeDos() { current = nullptr; }

void FakeDos::MakeDirectory(const std::string& path) { directories_[path] = true; }

void FakeDos::MakeFile(const std::string& path, const std::string& bytes, std::uint8_t attributes) {
  files_[path] = std::make_shared<FakeFile>(FakeFile{bytes, attributes});
}

std::string FakeDos::Listing() const {
  std::map<std::string, std::string> lines;
  for (const auto& [path, is_directory] : directories_) lines[path] = path + " <DIR>\n";
  for (const auto& [path, file] : files_) {
    lines[path] = path + " " + Hex(file->attributes, 2) + " " + Quoted(file->bytes) + "\n";
  }
  std::string listing;
  for (const auto& [path, line] : lines) listing += line;
  return listing;
}

void FakeDos::SetCommandTail(const std::string& tail) {
  psp_[0x80] = static_cast<std::uint8_t>(tail.size());
  std::copy(tail.begin(), tail.end(), psp_ + 0x81);
  psp_[0x81 + tail.size()] = '\r';
}

void FakeDos::SetEnvironment(const std::vector<std::string>& entries) {
  environment_.clear();
  for (const std::string& entry : entries) environment_ += entry + '\0';
  environment_ += '\0';
}

void FakeDos::SetVersion(std::uint8_t major, std::uint8_t minor) {
  major_ = major;
  minor_ = minor;
}

void FakeDos::FailCall(unsigned number, std::uint16_t code) {
  fail_at_ = number;
  fail_code_ = code;
}

void FakeDos::FailCallCritically(unsigned number, std::uint8_t critical_code) {
  critical_at_ = number;
  critical_code_ = critical_code;
}

bool FakeDos::CountCall(const std::string& function, const std::string& what, std::uint16_t& code) {
  calls_.push_back({function, what});
  ++calls_made_;
  if (calls_made_ == critical_at_) {
    if (kestrion_fail_allowed == 0)
      misuses_.push_back("a critical error where \"fail\" is no answer");
    kestrion_critical_ran = 1;
    kestrion_critical_code = critical_code_;
    code = kFailedOnCriticalError;
    calls_.back().what += " (critical)";
    return true;
  }
  if (calls_made_ != fail_at_) return false;
  code = fail_code_;
  calls_.back().what += " (failed)";
  return true;
}

std::uint16_t FakeDos::FullPath(const std::string& path, std::string& full) const {
  std::string rest = Upper(path);
  std::replace(rest.begin(), rest.end(), '/', '\\');
  if (rest.size() >= 2 && rest[1] == ':') {
    if (rest[0] != 'C') return kPathNotFound;
    rest = rest.substr(2);
  }
  if (rest.empty()) return kPathNotFound;
  // The current directory is the root.
  std::vector<std::string> names;
  std::size_t start = rest[0] == '\\' ? 1 : 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find('\\', start);
    if (end == std::string::npos) end = rest.size();
    std::string name = rest.substr(start, end - start);
    if (name == "..") {
      if (names.empty()) return kPathNotFound;
      names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(ShortName(name));
    }
    start = end + 1;
  }
  full = "C:";
  for (const std::string& name : names) full += "\\" + name;
  if (names.empty()) full += "\\";
  return 0;
}

bool FakeDos::DirectoryExists(const std::string& full) const {
  return full == "C:\\" || directories_.count(full) != 0;
}

std::uint16_t FakeDos::ParentOf(const std::string& full) const {
  return DirectoryExists(Parent(full)) ? 0 : kPathNotFound;
}

std::uint16_t FakeDos::CreateFile(const std::string& path, std::uint8_t attributes, bool only_new,
                                  std::uint16_t& handle) {
  std::string full;
  if (std::uint16_t code = FullPath(path, full); code != 0) return code;
  if (std::uint16_t code = ParentOf(full); code != 0) return code;
  if (DirectoryExists(full)) return kAccessDenied;
  auto found = files_.find(full);
  if (found != files_.end()) {
    if (only_new) return kFileExists;
    if (found->second->attributes & kReadOnly) return kAccessDenied;
    found->second->bytes.clear();
    found->second->attributes = attributes | kArchive;
  } else {
    found = files_
                .emplace(full, std::make_shared<FakeFile>(
                                   FakeFile{"", static_cast<std::uint8_t>(attributes | kArchive)}))
                .first;
  }
  handle = 5;
  while (handles_.count(handle) != 0) ++handle;
  handles_[handle] = {found->second, 0, true};
  return 0;
}

std::uint16_t FakeDos::OpenPath(const std::string& path, std::uint8_t mode, std::uint16_t& handle) {
  std::string full;
  if (std::uint16_t code = FullPath(path, full); code != 0) return code;
  if (std::uint16_t code = ParentOf(full); code != 0) return code;
  auto found = files_.find(full);
  if (found == files_.end()) return DirectoryExists(full) ? kAccessDenied : kFileNotFound;
  bool writable = (mode & 3) != 0;
  if (writable && (found->second->attributes & kReadOnly)) return kAccessDenied;
  handle = 5;
  while (handles_.count(handle) != 0) ++handle;
  handles_[handle] = {found->second, 0, writable};
  return 0;
}

void FakeDos::FillFound(std::uint8_t* area) {
  std::uint32_t id = 0;
  std::memcpy(&id, area, sizeof id);
  Search& search = searches_[id];
  const auto& [name, file] = search.found[search.next++];
  std::fill(area + 0x15, area + 43, 0);
  area[0x15] = file ? file->attributes : kDirectory;
  std::uint32_t size = file ? static_cast<std::uint32_t>(file->bytes.size()) : 0;
  std::memcpy(area + 0x1A, &size, sizeof size);
  std::copy(name.begin(), name.end(), area + 0x1E);
}

std::uint16_t FakeDos::Interpret(const std::string& command) {
  std::vector<std::string> words;
  for (std::size_t start = 0; start < command.size();) {
    std::size_t end = command.find(' ', start);
    if (end == std::string::npos) end = command.size();
    if (end > start) words.push_back(command.substr(start, end - start));
    start = end + 1;
  }
  // Its output is sent to NUL, which changes nothing here.
  if (words.size() == 6 && words[4] == ">" && Upper(words[5]) == "NUL") words.resize(4);
  if (words.size() != 4 || Upper(words[0]) != "/C" || Upper(words[1]) != "COPY") return 1;
  std::string source;
  std::string target;
  if (FullPath(words[2], source) != 0 || FullPath(words[3], target) != 0) return 1;
  auto from = files_.find(source);
  // COMMAND.COM's copy finds ordinary files only, and never copies onto one it cannot replace.
  if (from == files_.end() || (from->second->attributes & (kHidden | kSystem)) ||
      source == target || ParentOf(target) != 0 || DirectoryExists(target)) {
    return 1;
  }
  auto to = files_.find(target);
  if (to != files_.end() && (to->second->attributes & (kReadOnly | kHidden | kSystem))) return 1;
  std::string bytes = from->second->bytes;
  MakeFile(target, bytes, kArchive);
  return 0;
}

std::uint32_t FakeDos::Execute(const char* program, const void* parameter_block) {
  std::uint16_t code = 0;
  every_call_.push_back({"4B", program});
  if (CountCall("4B", program, code)) {
    last_error_ = code;
    return 0x10000u | code;
  }
  ExecParameters parameters;
  std::memcpy(&parameters, parameter_block, sizeof parameters);
  if (parameters.tail_segment != kDataSegment || parameters.first_fcb_segment != kPspSegment ||
      parameters.second_fcb_segment != kPspSegment) {
    misuses_.push_back("EXEC given a parameter block with other segments");
  }
  // The tail stands in the caller's frame beside the block: the near offset
  // read back in the 64 KB around the block.
  auto block = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(parameter_block));
  std::uint32_t best = 0;
  for (std::uint32_t base :
       {(block & 0xFFFF0000u) - 0x10000u, block & 0xFFFF0000u, (block & 0xFFFF0000u) + 0x10000u}) {
    std::uint32_t candidate = base | parameters.tail_offset;
    auto distance = [&](std::uint32_t at) { return at > block ? at - block : block - at; };
    if (best == 0 || distance(candidate) < distance(best)) best = candidate;
  }
  const std::uint8_t* tail = Bytes(best);
  std::string recorded(reinterpret_cast<const char*>(tail), tail[0] + 2u);
  tails_.push_back(recorded);
  std::string full;
  if (FullPath(program, full) != 0 || files_.count(full) == 0) {
    last_error_ = kFileNotFound;
    return 0x10000u | kFileNotFound;
  }
  // COMMAND.COM reads its command up to the CR that ends it: without one it
  // reads past the command into whatever follows.
  child_code_ = recorded.back() == '\r' ? Interpret(recorded.substr(1, tail[0])) : 1;
  return 0;
}

std::uint8_t FakeDos::Peek(std::uint32_t segment, std::uint32_t offset) const {
  if (segment == kPspSegment && offset < sizeof psp_) return psp_[offset];
  if (segment == kEnvironmentSegment)
    return offset < environment_.size() ? environment_[offset] : 0;
  misuses_.push_back("a look at " + Hex(segment, 4) + ":" + Hex(offset, 4));
  return 0;
}

void FakeDos::Interrupt(DosRegisters& registers) {
  if ((registers.ds != 0 && registers.ds != kDataSegment) ||
      (registers.es != 0 && registers.es != kDataSegment && registers.es != kPspSegment)) {
    misuses_.push_back("int 21h with segments " + Hex(registers.ds, 4) + " " +
                       Hex(registers.es, 4));
  }
  auto function = static_cast<std::uint8_t>(registers.eax >> 8);
  std::string what;
  switch (function) {
    case 0x3C:
    case 0x3D:
    case 0x41:
    case 0x4E:
    case 0x5B:
      what = Text(registers.edx);
      if (function == 0x3C || function == 0x5B || function == 0x4E) {
        what += " " + Hex(registers.ecx & 0xFF, 2);
      }
      break;
    case 0x43:
      what = Text(registers.edx) +
             ((registers.eax & 0xFF) == 0 ? " get" : " set " + Hex(registers.ecx & 0xFF, 2));
      break;
    case 0x56:
      what = Text(registers.edx) + " " + Text(registers.edi);
      break;
    case 0x60:
      what = Text(registers.esi);
      break;
    case 0x3E:
    case 0x3F:
    case 0x40:
    case 0x42:
    case 0x44:
      what = "#" + std::to_string(registers.ebx & 0xFFFF);
      break;
    case 0x4F:
      what = "";
      break;
    default:
      what = "-";
      break;
  }
  std::uint16_t code = 0;
  every_call_.push_back({Hex(function, 2), what == "-" ? "" : what});
  if (what != "-" && CountCall(Hex(function, 2), what, code)) {
    // Nothing done: the call failed as DOS reports a failure.
  } else {
    code = Run(registers);
  }
  if (code != 0) {
    last_error_ = code;
    registers.eax = (registers.eax & 0xFFFF0000u) | code;
    registers.flags |= 1;
  } else {
    registers.flags &= static_cast<std::uint16_t>(~1u);
  }
}

std::uint16_t FakeDos::Run(DosRegisters& r) {
  auto function = static_cast<std::uint8_t>(r.eax >> 8);
  auto sub = static_cast<std::uint8_t>(r.eax);
  auto set_ax = [&](std::uint32_t value) { r.eax = (r.eax & 0xFFFF0000u) | (value & 0xFFFF); };
  switch (function) {
    case 0x02:
      console_ += static_cast<char>(r.edx & 0xFF);
      return 0;
    case 0x09: {
      std::string text = Text(r.edx);
      std::size_t end = text.find('$');
      if (end == std::string::npos) throw std::logic_error("09h given a string without its $");
      console_ += text.substr(0, end);
      return 0;
    }
    case 0x1A:
      transfer_area_ = Bytes(r.edx);
      return 0;
    case 0x30:
      set_ax(major_ | (minor_ << 8));
      return 0;
    case 0x4A:
      if ((r.ebx & 0xFFFF) > 0x2000 + kFreeParagraphs) {
        r.ebx = (r.ebx & 0xFFFF0000u) | (0x2000 + kFreeParagraphs);
        return kNotEnoughMemory;
      }
      return 0;
    case 0x4D:
      set_ax(child_code_);
      return 0;
    case 0x59:
      set_ax(last_error_);
      return 0;
    case 0x60: {
      std::string full;
      if (std::uint16_t code = FullPath(Text(r.esi), full); code != 0) return code;
      std::memcpy(Bytes(r.edi), full.c_str(), full.size() + 1);
      return 0;
    }
    case 0x3C:
    case 0x5B: {
      std::uint16_t handle = 0;
      std::uint16_t code =
          CreateFile(Text(r.edx), static_cast<std::uint8_t>(r.ecx), function == 0x5B, handle);
      if (code == 0) set_ax(handle);
      return code;
    }
    case 0x3D: {
      std::uint16_t handle = 0;
      std::uint16_t code = OpenPath(Text(r.edx), sub, handle);
      if (code == 0) set_ax(handle);
      return code;
    }
    case 0x3E:
      return handles_.erase(r.ebx & 0xFFFF) == 1 ? 0 : kInvalidHandle;
    case 0x3F:
    case 0x40: {
      auto handle = static_cast<std::uint16_t>(r.ebx);
      std::uint32_t size = r.ecx & 0xFFFF;
      if (function == 0x40 && handle <= 2) {
        console_.append(reinterpret_cast<const char*>(Bytes(r.edx)), size);
        set_ax(size);
        return 0;
      }
      auto found = handles_.find(handle);
      if (found == handles_.end()) return kInvalidHandle;
      OpenFile& open = found->second;
      std::string& bytes = open.file->bytes;
      if (function == 0x3F) {
        std::uint32_t count =
            open.position >= bytes.size()
                ? 0
                : std::min<std::uint32_t>(size,
                                          static_cast<std::uint32_t>(bytes.size()) - open.position);
        std::memcpy(Bytes(r.edx), bytes.data() + open.position, count);
        open.position += count;
        set_ax(count);
        return 0;
      }
      if (!open.writable) return kAccessDenied;
      if (bytes.size() < open.position) bytes.resize(open.position, '\0');
      if (size == 0) {
        bytes.resize(open.position);
      } else {
        bytes.replace(open.position, std::min<std::size_t>(size, bytes.size() - open.position),
                      reinterpret_cast<const char*>(Bytes(r.edx)), size);
        open.position += size;
      }
      set_ax(size);
      return 0;
    }
    case 0x41: {
      std::string full;
      if (std::uint16_t code = FullPath(Text(r.edx), full); code != 0) return code;
      if (std::uint16_t code = ParentOf(full); code != 0) return code;
      auto found = files_.find(full);
      if (found == files_.end()) return DirectoryExists(full) ? kAccessDenied : kFileNotFound;
      if (found->second->attributes & kReadOnly) return kAccessDenied;
      files_.erase(found);
      return 0;
    }
    case 0x42: {
      auto found = handles_.find(static_cast<std::uint16_t>(r.ebx));
      if (found == handles_.end()) return kInvalidHandle;
      std::uint32_t offset = ((r.ecx & 0xFFFF) << 16) | (r.edx & 0xFFFF);
      if (sub == 1) offset += found->second.position;
      if (sub == 2) offset += static_cast<std::uint32_t>(found->second.file->bytes.size());
      if (sub > 2) return kInvalidFunction;
      found->second.position = offset;
      r.edx = (r.edx & 0xFFFF0000u) | (offset >> 16);
      set_ax(offset);
      return 0;
    }
    case 0x43: {
      std::string full;
      if (std::uint16_t code = FullPath(Text(r.edx), full); code != 0) return code;
      if (std::uint16_t code = ParentOf(full); code != 0) return code;
      auto found = files_.find(full);
      if (found == files_.end()) {
        if (!DirectoryExists(full)) return kFileNotFound;
        if (sub == 0) r.ecx = (r.ecx & 0xFFFF0000u) | kDirectory;
        return sub == 0 ? 0 : kAccessDenied;
      }
      if (sub == 0) {
        r.ecx = (r.ecx & 0xFFFF0000u) | found->second->attributes;
        return 0;
      }
      if (sub != 1 || (r.ecx & (kDirectory | 0x08 | 0xC0))) return kAccessDenied;
      found->second->attributes = static_cast<std::uint8_t>(r.ecx);
      return 0;
    }
    case 0x44: {
      auto handle = static_cast<std::uint16_t>(r.ebx);
      if (sub == 1) return handle <= 2 || handles_.count(handle) ? 0 : kInvalidHandle;
      if (sub != 0) return kInvalidFunction;
      if (handle <= 2) {
        r.edx = (r.edx & 0xFFFF0000u) | 0x80D3;
      } else if (handles_.count(handle)) {
        r.edx = (r.edx & 0xFFFF0000u) | 0x0002;  // a file on drive C:
      } else {
        return kInvalidHandle;
      }
      return 0;
    }
    case 0x4E: {
      if (transfer_area_ == nullptr) throw std::logic_error("4Eh before any 1Ah");
      std::string pattern = Text(r.edx);
      std::string full;
      if (std::uint16_t code = FullPath(pattern, full); code != 0) return code;
      std::string directory = Parent(full);
      if (!DirectoryExists(directory)) return kPathNotFound;
      std::string wanted = LastName(full);
      auto allowed = static_cast<std::uint8_t>(r.ecx & (kHidden | kSystem | kDirectory));
      Search search;
      auto take = [&](const std::string& path, std::shared_ptr<FakeFile> file,
                      std::uint8_t attributes) {
        if (Parent(path) != directory || path.size() <= 3) return;
        if ((attributes & (kHidden | kSystem | kDirectory) & ~allowed) != 0) return;
        if (Matches(wanted, LastName(path))) search.found.emplace_back(LastName(path), file);
      };
      std::map<std::string, std::pair<std::shared_ptr<FakeFile>, std::uint8_t>> entries;
      for (const auto& [path, file] : files_) entries[path] = {file, file->attributes};
      for (const auto& [path, is_directory] : directories_) entries[path] = {nullptr, kDirectory};
      for (const auto& [path, entry] : entries) take(path, entry.first, entry.second);
      if (search.found.empty()) return kNoMoreFiles;
      std::uint32_t id = next_search_++;
      searches_[id] = std::move(search);
      std::memcpy(transfer_area_, &id, sizeof id);
      FillFound(transfer_area_);
      return 0;
    }
    case 0x4F: {
      if (transfer_area_ == nullptr) throw std::logic_error("4Fh before any 1Ah");
      std::uint32_t id = 0;
      std::memcpy(&id, transfer_area_, sizeof id);
      auto found = searches_.find(id);
      if (found == searches_.end() || found->second.next >= found->second.found.size()) {
        return kNoMoreFiles;
      }
      FillFound(transfer_area_);
      return 0;
    }
    case 0x56: {
      std::string from;
      std::string to;
      if (std::uint16_t code = FullPath(Text(r.edx), from); code != 0) return code;
      if (std::uint16_t code = FullPath(Text(r.edi), to); code != 0) return code;
      if (ParentOf(from) != 0 || ParentOf(to) != 0) return kPathNotFound;
      auto found = files_.find(from);
      if (found == files_.end()) return kFileNotFound;
      if (files_.count(to) != 0 || DirectoryExists(to)) return kAccessDenied;
      std::shared_ptr<FakeFile> file = found->second;
      files_.erase(found);
      files_[to] = file;
      return 0;
    }
    default:
      misuses_.push_back("int 21h function " + Hex(function, 2) + " that the fake does not know");
      return kInvalidFunction;
  }
}

}  // namespace kestrion::seam

extern "C" {
std::uint16_t kestrion_psp_segment;
volatile std::uint8_t kestrion_critical_ran;
volatile std::uint8_t kestrion_critical_code;
std::uint8_t kestrion_fail_allowed;

KESTRION_STACK_ARGUMENTS void kestrion_int21(kestrion::DosRegisters* registers) {
  kestrion::seam::Current().Interrupt(*registers);
}

KESTRION_STACK_ARGUMENTS std::uint32_t kestrion_exec(const char* program, void* parameter_block) {
  return kestrion::seam::Current().Execute(program, parameter_block);
}

KESTRION_STACK_ARGUMENTS std::uint8_t kestrion_peek(std::uint32_t segment, std::uint32_t offset) {
  return kestrion::seam::Current().Peek(segment, offset);
}
}

namespace kestrion {

std::uint16_t DataSegment() { return seam::kDataSegment; }

// The heap is the host's: room for any text of a run.
std::uint32_t HeapBytesFree() { return 0xC000; }

[[noreturn]] void EndOnRuntimeFailure(std::uint8_t number) {
  throw std::runtime_error("the run ended on runtime failure " + std::to_string(number));
}

void WriteDisplayText(const char* text, std::uint32_t size) {
  throw std::runtime_error("the display written: " + std::string(text, size));
}

}  // namespace kestrion
