#include "system/dos/int21_dos_services.h"

#include <algorithm>

#include "system/dos/dos_calls.h"
#include "system/byte_copy.h"
#include "system/dos_replacement_names.h"
#include "system/short_names.h"
#include "system/ascii_case.h"

namespace kestrion {
namespace {

// Offsets in DOS's transfer area of a search.
constexpr std::size_t kFoundAttributes = 0x15;
constexpr std::size_t kFoundName = 0x1E;

constexpr std::size_t kLongestPath = kLongestDosPath;

// Room left for a heap block's header and for the copies of a text.
constexpr std::uint32_t kHeapReserve = 2048;

std::uint32_t Near(const void* pointer) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

std::uint16_t PeekWord(std::uint16_t segment, std::uint16_t offset) {
  return static_cast<std::uint16_t>(kestrion_peek(segment, offset) |
                                    (kestrion_peek(segment, offset + 1) << 8));
}

// The program's paragraphs: from its PSP to the end of the data segment.
std::uint16_t ProgramParagraphs() {
  return static_cast<std::uint16_t>(DataSegment() + 0x1000 - kestrion_psp_segment);
}

struct [[gnu::packed]] ExecParameters {
  std::uint16_t environment = 0;  // 0: a copy of the program's own
  std::uint16_t tail_offset = 0;
  std::uint16_t tail_segment = 0;
  std::uint16_t first_fcb_offset = 0x5C;
  std::uint16_t first_fcb_segment = 0;
  std::uint16_t second_fcb_offset = 0x6C;
  std::uint16_t second_fcb_segment = 0;
};

// The program's block cut to the program's own size, so that a child gets all
// the rest.
void GiveBackMemory() {
  DosRegisters shrink;
  shrink.eax = 0x4A00;
  shrink.ebx = ProgramParagraphs();
  shrink.es = kestrion_psp_segment;
  kestrion_int21(&shrink);
}

// Whether the text holds the byte, as every path a service takes is searched
// for a NUL.
[[gnu::always_inline]] inline bool Holds(std::string_view text, char byte) {
  return PlaceOf(text.data(), text.size(), byte) < text.size();
}

// The path with its NUL in a buffer of kLongestPath bytes; false when it does not fit.
bool CopyPath(std::string_view path, char* buffer) {
  if (path.size() >= kLongestPath || Holds(path, '\0')) return false;
  CopyBytes(path.data(), path.size(), buffer);
  buffer[path.size()] = '\0';
  return true;
}

// A path for a service that takes it whole, in the caller's buffer of
// kLongestPath bytes: a NUL in it names no file, and a path longer than DOS
// takes leads nowhere, as DOS itself answers it.
DosErrorCode PathForDos(std::string_view path, char* buffer) {
  if (Holds(path, '\0')) return dos_code::kFileNotFound;
  if (path.size() >= kLongestPath) return dos_code::kPathNotFound;
  CopyBytes(path.data(), path.size(), buffer);
  buffer[path.size()] = '\0';
  return 0;
}

}  // namespace

std::uint32_t ParagraphsToRun() { return ProgramParagraphs() + kChildParagraphs; }

Int21DosServices::Int21DosServices() {
  DosRegisters version;
  version.eax = 0x3000;
  kestrion_int21(&version);
  version_.major = version.eax & 0xFF;
  version_.minor = (version.eax >> 8) & 0xFF;
  // "Fail" is an answer to the critical-error call-out from DOS 3.1 on.
  kestrion_fail_allowed = version_.major > 3 || (version_.major == 3 && version_.minor >= 10);
  GiveBackMemory();
}

DosStatus Int21DosServices::Fail(DosErrorCode code) {
  last_error_ = code;
  return WithCriticalError(DosStatus::Failure(code));
}

// The critical-error call-out ran during the service when its handler says so:
// it can run during one that then succeeds, when it may only answer "ignore".
DosStatus Int21DosServices::WithCriticalError(DosStatus status) {
  status.critical = {kestrion_critical_ran != 0, kestrion_critical_code};
  return status;
}

// Every service starts as one of its own for the critical-error handler.
void Int21DosServices::BeginService() { kestrion_critical_ran = 0; }

// The code a failed service returned, and the extended one that 59h gives for
// it at once on DOS 3 and later, before any other service can replace it. The
// end of a search (12h, no more files) is its own extended code: no 59h.
DosStatus Int21DosServices::Failed(DosErrorCode code) {
  last_error_ = code;
  if (version_.major >= 3 && code != dos_code::kNoMoreFiles) {
    DosRegisters extended;
    extended.eax = 0x5900;
    kestrion_int21(&extended);
    last_error_ = extended.ax();
  }
  DosStatus status = DosStatus::Failure(code);
  status.extended = last_error_;
  return WithCriticalError(status);
}

DosStatus Int21DosServices::SearchNext() {
  DosRegisters next;
  next.eax = 0x4F00;
  return Call(next);
}

inline void Int21DosServices::UseTransferArea(const std::uint8_t* area) {
  if (Near(area) != transfer_area_) SetTransferArea(area);
}

void Int21DosServices::SetTransferArea(const std::uint8_t* area) {
  DosRegisters transfer;
  transfer.eax = 0x1A00;
  transfer.edx = Near(area);
  kestrion_int21(&transfer);
  transfer_area_ = Near(area);
}

DosStatus Int21DosServices::Call(DosRegisters& registers) {
  return Int21InPlace(registers) ? Failed(registers.ax()) : WithCriticalError(DosStatus::Success());
}

DosVersion Int21DosServices::GetVersion() { return version_; }

std::uint32_t Int21DosServices::LargestMemoryBlock() {
  // Asking for more than there is gives the most the program's block can grow to.
  DosRegisters grow;
  grow.eax = 0x4A00;
  grow.ebx = 0xFFFF;
  grow.es = kestrion_psp_segment;
  kestrion_int21(&grow);
  // A refused growth leaves the block as large as it could be made.
  GiveBackMemory();
  return grow.carry() ? (grow.ebx & 0xFFFF) : 0xFFFF;
}

// The heap in the data segment is the program's text space: a text it cannot
// hold finds no room there, whatever memory DOS has left.
MemoryAnswer Int21DosServices::ClaimTextMemory(std::size_t bytes) {
  return HeapBytesFree() >= bytes + kHeapReserve ? MemoryAnswer::kGranted : MemoryAnswer::kNoRoom;
}

void Int21DosServices::WriteString(std::string_view text) {
  // 09h ends a string at "$", so a text that holds one goes byte by byte.
  if (text.find('$') != std::string_view::npos) {
    for (char c : text) WriteCharacter(static_cast<std::uint8_t>(c));
    return;
  }
  std::string string(text);
  string += '$';
  DosRegisters registers;
  registers.eax = 0x0900;
  registers.edx = Near(string.c_str());
  kestrion_int21(&registers);
}

void Int21DosServices::WriteCharacter(std::uint8_t byte) {
  DosRegisters registers;
  registers.eax = 0x0200;
  registers.edx = byte;
  kestrion_int21(&registers);
}

std::string Int21DosServices::GetCommandTail() {
  std::string tail;
  std::uint8_t length = std::min<std::uint8_t>(kestrion_peek(kestrion_psp_segment, 0x80), 127);
  for (std::uint16_t i = 0; i < length; ++i) {
    char c = static_cast<char>(kestrion_peek(kestrion_psp_segment, 0x81 + i));
    if (c == '\r') break;
    tail += c;
  }
  return tail;
}

std::vector<std::string> Int21DosServices::GetEnvironment() {
  std::vector<std::string> environment;
  std::uint16_t segment = PeekWord(kestrion_psp_segment, 0x2C);
  if (segment == 0) return environment;
  // NAME=value entries, each ended by a NUL, the last by a second one; an
  // environment holds at most 32 KB.
  std::uint16_t offset = 0;
  while (offset < 0x8000 && kestrion_peek(segment, offset) != 0) {
    std::string entry;
    while (offset < 0x8000) {
      char c = static_cast<char>(kestrion_peek(segment, offset++));
      if (c == 0) break;
      entry += c;
    }
    environment.push_back(std::move(entry));
  }
  return environment;
}

DosStatus Int21DosServices::Open(std::string_view path, AccessMode mode, FileHandle& handle) {
  BeginService();
  char name[kLongestPath];
  if (DosErrorCode refused = PathForDos(path, name)) return Fail(refused);
  DosRegisters registers;
  registers.eax = mode == AccessMode::kRead ? 0x3D00 : 0x3D01;
  registers.edx = Near(name);
  DosStatus status = Call(registers);
  if (!status.failed) handle = registers.ax();
  return status;
}

DosStatus Int21DosServices::Create(std::string_view path, FileHandle& handle) {
  BeginService();
  char name[kLongestPath];
  if (DosErrorCode refused = PathForDos(path, name)) return Fail(refused);
  DosRegisters registers;
  registers.eax = 0x3C00;
  registers.ecx = 0;
  registers.edx = Near(name);
  DosStatus status = Call(registers);
  if (!status.failed) handle = registers.ax();
  return status;
}

DosStatus Int21DosServices::GetDeviceInformation(FileHandle handle, std::uint16_t& info) {
  BeginService();
  DosRegisters registers;
  registers.eax = 0x4400;
  registers.ebx = static_cast<std::uint16_t>(handle);
  DosStatus status = Call(registers);
  if (!status.failed) info = static_cast<std::uint16_t>(registers.edx);
  return status;
}

DosStatus Int21DosServices::SetRawMode(FileHandle handle) {
  BeginService();
  std::uint16_t info = 0;
  if (DosStatus status = GetDeviceInformation(handle, info); status.failed) return status;
  if ((info & device_info::kCharacterDevice) == 0) return DosStatus::Success();
  DosRegisters registers;
  registers.eax = 0x4401;
  registers.ebx = static_cast<std::uint16_t>(handle);
  registers.edx = (info & 0xFF) | 0x20;  // binary: no line editing, no ^Z
  return Call(registers);
}

DosStatus Int21DosServices::SeekFromStart(FileHandle handle, std::uint32_t offset) {
  BeginService();
  DosRegisters registers;
  registers.eax = 0x4200;
  registers.ebx = static_cast<std::uint16_t>(handle);
  registers.ecx = offset >> 16;
  registers.edx = offset & 0xFFFF;
  return Call(registers);
}

DosStatus Int21DosServices::Read(FileHandle handle, std::uint8_t* buffer, std::size_t size,
                                 std::size_t& count) {
  return Transfer(0x3F00, handle, Near(buffer), size, count);
}

DosStatus Int21DosServices::Write(FileHandle handle, const std::uint8_t* data, std::size_t size,
                                  std::size_t& count) {
  return Transfer(0x4000, handle, Near(data), size, count);
}

// 3Fh and 40h take the same registers: at most FFF0h bytes at DS:DX.
DosStatus Int21DosServices::Transfer(std::uint32_t function, FileHandle handle,
                                     std::uint32_t address, std::size_t size, std::size_t& count) {
  BeginService();
  count = 0;
  DosRegisters registers;
  registers.eax = function;
  registers.ebx = static_cast<std::uint16_t>(handle);
  registers.ecx = static_cast<std::uint32_t>(std::min<std::size_t>(size, 0xFFF0));
  registers.edx = address;
  DosStatus status = Call(registers);
  if (!status.failed) count = registers.ax();
  return status;
}

DosStatus Int21DosServices::Close(FileHandle handle) {
  BeginService();
  DosRegisters registers;
  registers.eax = 0x3E00;
  registers.ebx = static_cast<std::uint16_t>(handle);
  return Call(registers);
}

DosStatus Int21DosServices::StepListing(FindArea& area, DosStatus found) {
  const std::uint8_t* dta = area.search.dos_area.data();
  // A search with no attribute bits gives ordinary files only on DOS itself;
  // DOSBox-X gives hidden and system files too, which are no screens and which
  // no copy may replace.
  constexpr std::uint8_t kNotOrdinary = dos_attribute::kHidden | dos_attribute::kSystem |
                                        dos_attribute::kVolumeLabel | dos_attribute::kDirectory;
  while (!found.failed && (dta[kFoundAttributes] & kNotOrdinary) != 0) {
    found = SearchNext();
  }
  if (found.failed) {
    area.found_name.clear();
    return found;
  }
  // The name ends at its NUL, found by one string search.
  const char* name = reinterpret_cast<const char*>(dta) + kFoundName;
  std::size_t room = area.search.dos_area.size() - kFoundName;
  std::size_t length = PlaceOf(name, room, '\0');
  // Written over the last name, mostly of the same length: no replacement of
  // a part of the text, whose source may lie in it, as an assign must allow.
  if (area.found_name.size() != length) area.found_name.resize(length);
  CopyBytes(name, length, area.found_name.data());
  area.found_attributes = dta[kFoundAttributes];
  if (area.names_only) return found;
  // One name is one file on DOS: its full path tells it apart. Built in the
  // room the last one had, which is mostly of the same length.
  const std::string& directory = area.search.directory;
  std::string& identity = area.found_identity;
  if (identity.size() != directory.size() + length) identity.resize(directory.size() + length);
  CopyBytes(name, length, CopyBytes(directory.data(), directory.size(), identity.data()));
  return found;
}

DosStatus Int21DosServices::FindFirst(std::string_view pattern, FindArea& area) {
  BeginService();
  // Begun anew in the room an earlier search of the area had.
  area.found_name.clear();
  area.found_attributes = 0;
  area.found_identity.clear();
  area.search.dos_area.fill(0);
  area.search.name_template.fill(0);
  area.search.next_entry = 0;
  char search[kLongestPath];
  if (DosErrorCode refused = PathForDos(pattern, search)) return Fail(refused);
  // The directory is there for the identities alone.
  if (!area.names_only) {
    // The directory in one spelling whatever way the pattern wrote it.
    char spelled[kLongestPath];
    OneSpelling(search, spelled);
    area.search.directory.assign(SplitPath(spelled).directory);
    BeginService();
  }
  UseTransferArea(area.search.dos_area.data());
  DosRegisters registers;
  registers.eax = 0x4E00;
  registers.ecx = 0;  // ordinary files: no hidden or system file, no directory
  registers.edx = Near(search);
  return StepListing(area, Call(registers));
}

DosStatus Int21DosServices::FindNext(FindArea& area) {
  BeginService();
  // The search goes on from DOS's own state in the area, wherever it is now.
  UseTransferArea(area.search.dos_area.data());
  return StepListing(area, SearchNext());
}

DosStatus Int21DosServices::Delete(std::string_view path) {
  BeginService();
  char name[kLongestPath];
  if (DosErrorCode refused = PathForDos(path, name)) return Fail(refused);
  DosRegisters registers;
  registers.eax = 0x4100;
  registers.edx = Near(name);
  return Call(registers);
}

DosStatus Int21DosServices::Execute(std::string_view program, std::string_view command_tail) {
  BeginService();
  // The tail of a PSP holds 127 bytes and its CR; a NUL would end the name.
  if (command_tail.size() > 127 || Holds(command_tail, '\r') || Holds(program, '\0')) {
    return Fail(dos_code::kInvalidFunction);
  }
  // The name has no NUL, as just seen: only its length is left to check.
  char name[kLongestPath];
  if (program.size() >= kLongestPath) return Fail(dos_code::kPathNotFound);
  *CopyBytes(program.data(), program.size(), name) = '\0';
  std::uint8_t tail[129];
  tail[0] = static_cast<std::uint8_t>(command_tail.size());
  // One string move, as for every path: no loop of a byte a turn.
  CopyBytes(command_tail.data(), command_tail.size(), reinterpret_cast<char*>(tail + 1));
  tail[1 + command_tail.size()] = '\r';
  ExecParameters parameters;
  parameters.tail_offset = static_cast<std::uint16_t>(Near(tail));
  parameters.tail_segment = DataSegment();
  parameters.first_fcb_segment = kestrion_psp_segment;
  parameters.second_fcb_segment = kestrion_psp_segment;
  // The block is cut to the program's size from the start (and again by any
  // look at the largest block), so a child gets the rest without a resize here.
  child_return_code_ = 0;
  transfer_area_ = 0xFFFFFFFF;
  std::uint32_t result = kestrion_exec(name, &parameters);
  if (result != 0) return Failed(static_cast<DosErrorCode>(result & 0xFFFF));
  DosRegisters ending;
  ending.eax = 0x4D00;
  kestrion_int21(&ending);
  child_return_code_ = ending.ax();
  return WithCriticalError(DosStatus::Success());
}

std::uint16_t Int21DosServices::GetChildReturnCode() { return child_return_code_; }

DosStatus Int21DosServices::LockForRun(FileHandle, std::string_view, bool& still_named) {
  BeginService();
  // DOS runs one program at a time: no other run can hold or replace the file.
  still_named = true;
  return DosStatus::Success();
}

Int21DosServices::Replacement* Int21DosServices::FindReplacement(FileHandle handle) {
  for (Replacement& replacement : replacements_) {
    if (replacement.handle == handle) return &replacement;
  }
  return nullptr;
}

// A replacement is written under the name MakeDosReplacementName makes from
// the file's, hidden and system, and only once it is closed is the old file
// deleted. So a hidden system file under that name is a killed run's, and one
// that holds a whole configuration is complete.
namespace {

constexpr std::uint8_t kOfARun = dos_attribute::kHidden | dos_attribute::kSystem;

}  // namespace

DosStatus Int21DosServices::ReplacementPath(std::string_view path, char* replacement) {
  PathParts parts = SplitPath(path);
  // A name without a directory is in the current one of its drive: ".", so
  // that nothing of it can be taken for the root.
  std::string_view directory = parts.directory;
  bool current = directory.empty() || directory.back() == ':';
  if (!CopyPath(directory, replacement)) return Fail(dos_code::kPathNotFound);
  char* name = replacement + directory.size();
  if (current) name = std::copy_n(".\\", 2, name);
  if (path.find('\0') != std::string_view::npos) return Fail(dos_code::kFileNotFound);
  if (path.size() >= kLongestPath) return Fail(dos_code::kPathNotFound);
  if (!MakeDosReplacementName(parts.last, name)) return Fail(dos_code::kAccessDenied);
  return DosStatus::Success();
}

DosStatus Int21DosServices::RemoveLeftReplacement(const char* path) {
  std::uint8_t attributes = 0;
  if (Attributes(0x4300, path, attributes).failed) return DosStatus::Success();
  // A file of that name that no run made is no run's to remove.
  if ((attributes & (kOfARun | dos_attribute::kReadOnly | dos_attribute::kDirectory |
                     dos_attribute::kVolumeLabel)) != kOfARun) {
    return Fail(dos_code::kFileExists);
  }
  BeginService();
  DosRegisters remove;
  remove.eax = 0x4100;
  remove.edx = Near(path);
  return Call(remove);
}

DosStatus Int21DosServices::CreateReplacement(std::string_view path, FileHandle& handle) {
  BeginService();
  char new_path[kLongestPath + 16];
  if (DosStatus status = ReplacementPath(path, new_path); status.failed) return status;
  Replacement replacement;
  replacement.new_path = new_path;
  replacement.target_path = std::string(path);
  std::uint8_t old = 0;
  DosStatus found = Attributes(0x4300, replacement.target_path.c_str(), old);
  if (!found.failed) {
    if ((old & (dos_attribute::kReadOnly | dos_attribute::kDirectory |
                dos_attribute::kVolumeLabel)) != 0) {
      return Fail(dos_code::kAccessDenied);
    }
    replacement.replaces_a_file = true;
    replacement.attributes = old;
  } else if (last_error_ != dos_code::kFileNotFound) {
    return found;
  }
  // What a killed run left under the name goes first; 5Bh makes the file only
  // where none is.
  if (DosStatus status = RemoveLeftReplacement(replacement.new_path.c_str()); status.failed) {
    return status;
  }
  BeginService();
  DosRegisters create;
  create.eax = 0x5B00;
  create.ecx = kOfARun;
  create.edx = Near(replacement.new_path.c_str());
  if (DosStatus status = Call(create); status.failed) return status;
  replacement.handle = create.ax();
  handle = replacement.handle;
  replacements_.push_back(std::move(replacement));
  return DosStatus::Success();
}

DosStatus Int21DosServices::CommitReplacement(FileHandle handle) {
  BeginService();
  Replacement* found = FindReplacement(handle);
  if (found == nullptr) return Fail(dos_code::kInvalidHandle);
  Replacement replacement = std::move(*found);
  replacements_.erase(replacements_.begin() + (found - replacements_.data()));
  const char* new_path = replacement.new_path.c_str();
  const char* target_path = replacement.target_path.c_str();
  auto remove_new_file = [&] { RemoveLeftReplacement(new_path); };
  // Closing writes the file out; only then is the old one given up.
  DosRegisters close;
  close.eax = 0x3E00;
  close.ebx = static_cast<std::uint16_t>(handle);
  DosStatus status = Call(close);
  if (!status.failed && replacement.replaces_a_file) {
    BeginService();
    DosRegisters remove;
    remove.eax = 0x4100;
    remove.edx = Near(target_path);
    status = Call(remove);
  }
  if (status.failed) {
    remove_new_file();
    return status;
  }
  if (DosStatus renamed = Rename(new_path, target_path); renamed.failed) {
    // With the old file deleted the new one is the only configuration left:
    // it keeps its name, for the next run to put in place.
    if (!replacement.replaces_a_file) remove_new_file();
    return renamed;
  }
  // The new file shows as the old one did; a file new to the place as any new file.
  std::uint8_t attributes =
      replacement.replaces_a_file ? replacement.attributes : dos_attribute::kArchive;
  return Attributes(0x4301, target_path, attributes);
}

DosStatus Int21DosServices::RestoreReplacement(std::string_view path, bool only_look,
                                               bool& restored) {
  BeginService();
  restored = false;
  char new_path[kLongestPath + 16];
  // A name that can have no replacement has none to put in place.
  if (ReplacementPath(path, new_path).failed) return DosStatus::Success();
  char target_path[kLongestPath];
  CopyPath(path, target_path);
  std::uint8_t attributes = 0;
  // DOS runs one program at a time: nothing changes between the looks and the
  // rename. A name that is there, or that DOS cannot look at, is the open's.
  if (!Attributes(0x4300, target_path, attributes).failed ||
      last_error_ != dos_code::kFileNotFound) {
    return DosStatus::Success();
  }
  if (Attributes(0x4300, new_path, attributes).failed ||
      (attributes & (kOfARun | dos_attribute::kReadOnly | dos_attribute::kDirectory |
                     dos_attribute::kVolumeLabel)) != kOfARun) {
    return DosStatus::Success();
  }
  FileHandle left = -1;
  if (DosStatus status = Open(new_path, AccessMode::kRead, left); status.failed) return status;
  std::uint8_t bytes[512];
  std::size_t count = 0;
  DosStatus read = Read(left, bytes, sizeof bytes, count);
  Close(left);
  if (read.failed) return read;
  if (!IsWholeConfiguration(bytes, count, sizeof bytes)) return DosStatus::Success();
  if (only_look) {
    restored = true;
    return DosStatus::Success();
  }
  if (DosStatus status = Rename(new_path, target_path); status.failed) return status;
  restored = true;
  attributes = dos_attribute::kArchive;
  return Attributes(0x4301, target_path, attributes);
}

DosStatus Int21DosServices::DiscardReplacement(FileHandle handle) {
  BeginService();
  Replacement* found = FindReplacement(handle);
  if (found == nullptr) return Fail(dos_code::kInvalidHandle);
  Replacement replacement = std::move(*found);
  replacements_.erase(replacements_.begin() + (found - replacements_.data()));
  DosRegisters close;
  close.eax = 0x3E00;
  close.ebx = static_cast<std::uint16_t>(handle);
  DosStatus closed = Call(close);
  DosStatus removed = RemoveLeftReplacement(replacement.new_path.c_str());
  return closed.failed ? closed : removed;
}

DosStatus Int21DosServices::Attributes(std::uint32_t function, const char* path,
                                       std::uint8_t& attributes) {
  BeginService();
  DosRegisters registers;
  registers.eax = function;
  registers.ecx = attributes;
  registers.edx = Near(path);
  DosStatus status = Call(registers);
  if (!status.failed) attributes = static_cast<std::uint8_t>(registers.ecx);
  return status;
}

DosStatus Int21DosServices::Rename(const char* from, const char* to) {
  BeginService();
  DosRegisters rename;
  rename.eax = 0x5600;
  rename.edx = Near(from);
  rename.edi = Near(to);
  return Call(rename);
}

// One name is one file on DOS: its full path in 60h's one spelling, as a
// listing gives it.
DosStatus Int21DosServices::GetIdentity(std::string_view path, std::string& identity) {
  BeginService();
  char name[kLongestPath];
  if (!CopyPath(path, name)) return Fail(dos_code::kPathNotFound);
  char spelled[kLongestPath];
  OneSpelling(name, spelled);
  identity = spelled;
  return DosStatus::Success();
}

void Int21DosServices::OneSpelling(const char* path, char* spelled) {
  spelled[0] = '\0';
  DosRegisters truename;
  truename.eax = 0x6000;
  truename.esi = Near(path);
  truename.edi = Near(spelled);
  kestrion_int21(&truename);
  if (version_.major >= 3 && !truename.carry()) return;
  std::size_t at = 0;
  do {
    spelled[at] = ToUpperAscii(path[at]);
  } while (path[at++] != '\0');
}

// EXEC starts a .COM or .EXE file; a device or a directory is none.
DosStatus Int21DosServices::CheckProgram(std::string_view program) {
  FileHandle handle = -1;
  if (DosStatus status = Open(program, AccessMode::kRead, handle); status.failed) return status;
  std::uint16_t info = 0;
  DosStatus status = GetDeviceInformation(handle, info);
  Close(handle);
  if (status.failed) return status;
  if ((info & device_info::kCharacterDevice) != 0) return Fail(dos_code::kAccessDenied);
  std::size_t size = program.size();
  char ending[5] = {};
  for (std::size_t i = 0; i < 4 && size >= 4; ++i) ending[i] = ToUpperAscii(program[size - 4 + i]);
  std::string_view extension(ending);
  if (extension != ".COM" && extension != ".EXE") return Fail(dos_code::kInvalidFormat);
  return DosStatus::Success();
}

// A set-aside file is ~KS, five digits and .OLD beside the file, hidden once renamed.
DosStatus Int21DosServices::SetAside(std::string_view path, std::string& aside_path) {
  char name[kLongestPath];
  char aside[kLongestPath + 16];
  if (!CopyPath(path, name)) return Fail(dos_code::kPathNotFound);
  // The hidden name goes after the directory.
  std::size_t directory = SplitPath(path).directory.size();
  CopyBytes(name, directory, aside);
  std::uint8_t attributes = 0;
  if (DosStatus status = Attributes(0x4300, name, attributes); status.failed) return status;
  if (attributes & (dos_attribute::kReadOnly | dos_attribute::kDirectory)) {
    return Fail(dos_code::kAccessDenied);
  }
  char* serial = aside + directory;
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned number = set_asides_made_++;
    std::copy_n("~KS00000.OLD", 13, serial);
    for (int digit = 7; digit >= 3; --digit, number /= 10) serial[digit] = '0' + number % 10;
    DosStatus renamed = Rename(name, aside);
    // 05h: the name is taken; anything else is the rename's own failure.
    if (renamed.failed && renamed.code == dos_code::kAccessDenied) continue;
    if (renamed.failed) return renamed;
    attributes |= dos_attribute::kHidden;
    // A file that cannot be hidden is not set aside: it gets its name back, or
    // the run would fail with the installed screen gone from its place.
    DosStatus hidden = Attributes(0x4301, aside, attributes);
    if (hidden.failed) {
      Rename(aside, name);
      return hidden;
    }
    // Written over the last file's hidden name, mostly of the same length: no
    // replacement of a part of the text, as an assign must allow.
    std::size_t length = directory + 12;
    if (aside_path.size() != length) aside_path.resize(length);
    CopyBytes(aside, length, aside_path.data());
    return hidden;
  }
  return Fail(dos_code::kAccessDenied);
}

DosStatus Int21DosServices::PutBack(std::string_view aside_path, std::string_view path) {
  char aside[kLongestPath];
  char name[kLongestPath];
  if (!CopyPath(aside_path, aside) || !CopyPath(path, name)) return Fail(dos_code::kPathNotFound);
  std::uint8_t attributes = 0;
  // A file of that name is left alone.
  if (!Attributes(0x4300, name, attributes).failed) return Fail(dos_code::kAccessDenied);
  // Shown again first: a hidden file under the screen's name would be neither
  // listed nor replaced by a later run.
  if (DosStatus status = Attributes(0x4300, aside, attributes); status.failed) return status;
  attributes &= static_cast<std::uint8_t>(~dos_attribute::kHidden);
  if (DosStatus status = Attributes(0x4301, aside, attributes); status.failed) return status;
  return Rename(aside, name);
}

DosStatus Int21DosServices::RemoveSetAside(std::string_view directory) {
  BeginService();
  char pattern[kLongestPath + 16];
  if (!CopyPath(directory, pattern)) return Fail(dos_code::kPathNotFound);
  std::copy_n("~KS?????.OLD", 13, pattern + directory.size());
  std::array<std::uint8_t, 43> area{};
  UseTransferArea(area.data());
  DosRegisters search;
  search.eax = 0x4E00;
  search.ecx = dos_attribute::kHidden;  // hidden ones and ordinary ones
  search.edx = Near(pattern);
  // Each match is deleted as it is found; the search goes on from its place.
  for (DosStatus found = Call(search); !found.failed;) {
    char* name = pattern + directory.size();
    std::copy_n(reinterpret_cast<const char*>(area.data()) + kFoundName, 13, name);
    name[12] = '\0';
    // The path stands whole in the pattern's room: 41h takes it there.
    BeginService();
    DosRegisters remove;
    remove.eax = 0x4100;
    remove.edx = Near(pattern);
    if (DosStatus removed = Call(remove); removed.failed) return removed;
    BeginService();
    found = SearchNext();
  }
  if (last_error_ != dos_code::kFileNotFound && last_error_ != dos_code::kNoMoreFiles) {
    return Fail(last_error_);
  }
  return DosStatus::Success();
}

DosErrorCode Int21DosServices::GetExtendedError() { return last_error_; }

CriticalError Int21DosServices::TakeCriticalError() {
  CriticalError taken{kestrion_critical_ran != 0, kestrion_critical_code};
  kestrion_critical_ran = 0;
  return taken;
}

void Int21DosServices::WriteDisplay(std::string_view text) {
  WriteDisplayText(text.data(), static_cast<std::uint32_t>(text.size()));
}

}  // namespace kestrion
