#include "support/win32_rotation.h"

#include <windows.h>

#include <filesystem>
#include <memory>

#include "run/program.h"
#include "support/win32_fixture.h"
#include "system/win32/win32_dos_services.h"

namespace kestrion::testing {

Win32Board::Win32Board() {
  disk.MakeDirectory("SETS");
  disk.WriteFile("SETS/1.ANS", "one ans");
  disk.WriteFile("SETS/1.ASC", "one asc");
  disk.WriteFile("SETS/2.ANS", "two ans");
  disk.WriteFile("NOW.ANS", "old ans");
  disk.WriteFile("NOW.ASC", "old asc");
  disk.WriteFile("KESTRN.CFG", OldConfig());
}

std::string Win32Board::OldConfig() const {
  return disk.path() + "\\NOW\r\n" + disk.path() + "\\SETS\r\n1\r\n";
}

std::string Win32Board::NewConfig() const {
  return disk.path() + "\\NOW\r\n" + disk.path() + "\\SETS\\\r\n2\r\n";
}

std::string Win32Board::Contents(const std::string& relative) const {
  return disk.ReadFile(relative).value_or("(none)");
}

bool Win32Board::SetsIntact() const {
  return disk.ReadFile("SETS/1.ANS") == "one ans" && disk.ReadFile("SETS/1.ASC") == "one asc" &&
         disk.ReadFile("SETS/2.ANS") == "two ans" && disk.List("SETS").size() == 3;
}

Win32Run RunRotation(const Win32Board& board, Win32Fault fault) {
  ScratchDirectory capture;
  HANDLE out = CreateCapture(std::filesystem::path(capture.path()) / "out");
  HANDLE err = CreateCapture(std::filesystem::path(capture.path()) / "err");
  Win32Run run;
  run.console_handle = LoggedHandle(out);
  run.errors_handle = LoggedHandle(err);
  Win32HostSetup setup;
  setup.command_line =
      L"kestrn.exe " + (std::filesystem::path(board.disk.path()) / "KESTRN.CFG").wstring();
  setup.standard_output = out;
  setup.standard_error = err;
  // Nobody else holds the lock: a wait would only hide a fault.
  setup.lock_wait_ms = 0;
  {
    FaultyWin32Calls table(fault);
    std::unique_ptr<DosServices> dos = MakeWin32DosServices(setup);
    run.exit_code = RunKestrion(*dos);
    dos.reset();
    run.log = table.Log();
  }
  CloseHandle(out);
  CloseHandle(err);
  run.console = capture.ReadFile("out").value_or("?");
  run.errors = capture.ReadFile("err").value_or("?");
  return run;
}

}  // namespace kestrion::testing
