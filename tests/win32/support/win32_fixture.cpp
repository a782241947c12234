#include "support/win32_fixture.h"

#include <filesystem>

#include "shared/handle_bytes.h"

namespace kestrion::testing {

HANDLE CreateCapture(const std::filesystem::path& path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

Win32Fixture::Win32Fixture() {
  disk.MakeDirectory("OUTPUT");
  output_ = CreateCapture(disk / "OUTPUT/STDOUT");
  error_ = CreateCapture(disk / "OUTPUT/STDERR");
  dos = MakeServices();
}

Win32Fixture::~Win32Fixture() {
  dos.reset();
  CloseHandle(output_);
  CloseHandle(error_);
}

std::string Win32Fixture::PathOf(std::string_view relative) const {
  std::string path = disk.path() + "\\";
  for (char c : relative) path += c == '/' ? '\\' : c;
  return path;
}

std::unique_ptr<DosServices> Win32Fixture::MakeServices(const std::wstring& command_line,
                                                        int lock_wait_ms) {
  Win32HostSetup setup;
  setup.command_line = command_line;
  setup.lock_wait_ms = lock_wait_ms;
  setup.standard_output = output_;
  setup.standard_error = error_;
  return MakeWin32DosServices(std::move(setup));
}

std::string Win32Fixture::StandardOutput() const {
  return disk.ReadFile("OUTPUT/STDOUT").value_or("?");
}

std::string Win32Fixture::StandardError() const {
  return disk.ReadFile("OUTPUT/STDERR").value_or("?");
}

std::string Win32Fixture::ReadAll(FileHandle handle) { return ReadAllBytes(*dos, handle); }

std::size_t Win32Fixture::WriteBytes(FileHandle handle, std::string_view bytes) {
  return WriteHandleBytes(*dos, handle, bytes);
}

}  // namespace kestrion::testing
