// The runner on Windows: CreateProcess with pipes for the standard handles, and
// a pseudo console when the program is to have one.
#include <windows.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>

#include "program_runner.h"

namespace kestrion::testing {

namespace fs = std::filesystem;

namespace {

// Bytes in the ANSI code page, as the program itself reads them.
std::wstring Wide(const std::string& bytes) {
  if (bytes.empty()) return std::wstring();
  int size = static_cast<int>(bytes.size());
  int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), length);
  return wide;
}

// A pipe whose writing end the child inherits; the reading end stays here.
struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

Pipe InheritedPipe() {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  Pipe pipe;
  if (!CreatePipe(&pipe.read, &pipe.write, &inherit, 0)) throw std::runtime_error("CreatePipe");
  SetHandleInformation(pipe.read, HANDLE_FLAG_INHERIT, 0);
  return pipe;
}

// Reads the handle to its end, on a thread of its own.
std::thread Collector(HANDLE handle, std::string& sink) {
  return std::thread([handle, &sink] {
    char buffer[4096];
    DWORD got;
    while (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      sink.append(buffer, got);
    }
    CloseHandle(handle);
  });
}

// The pseudo console and its two pipes.
class PseudoConsole {
 public:
  PseudoConsole() {
    HANDLE input_read, output_write;
    if (!CreatePipe(&input_read, &input_write_, nullptr, 0) ||
        !CreatePipe(&output_read_, &output_write, nullptr, 0)) {
      throw std::runtime_error("CreatePipe");
    }
    HRESULT made = CreatePseudoConsole(COORD{80, 25}, input_read, output_write, 0, &console_);
    // The console holds its own copies.
    CloseHandle(input_read);
    CloseHandle(output_write);
    if (FAILED(made)) throw std::runtime_error("CreatePseudoConsole");
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attributes_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size) ||
        !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console_,
                                   sizeof console_, nullptr, nullptr)) {
      throw std::runtime_error("UpdateProcThreadAttribute");
    }
  }
  ~PseudoConsole() {
    Close();
    DeleteProcThreadAttributeList(AttributeList());
    CloseHandle(input_write_);
  }
  PseudoConsole(const PseudoConsole&) = delete;
  PseudoConsole& operator=(const PseudoConsole&) = delete;

  LPPROC_THREAD_ATTRIBUTE_LIST AttributeList() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes_.data());
  }
  // What the console shows comes out here; its reader must keep reading until
  // the console is closed.
  HANDLE TakeOutput() {
    HANDLE output = output_read_;
    output_read_ = nullptr;
    return output;
  }
  void Close() {
    if (console_) ClosePseudoConsole(console_);
    console_ = nullptr;
  }

 private:
  HPCON console_ = nullptr;
  HANDLE input_write_ = nullptr;
  HANDLE output_read_ = nullptr;
  std::vector<unsigned char> attributes_;
};

ProgramResult RunChild(const std::vector<std::string>& argv,
                       const std::vector<std::string>& environment, const std::string& directory,
                       bool with_console) {
  std::wstring command_line = L"\"" + Wide(argv.at(0)) + L"\"";
  for (std::size_t i = 1; i < argv.size(); ++i) command_line += L" " + Wide(argv[i]);
  std::wstring block;
  for (const std::string& entry : environment) block += Wide(entry) + L'\0';
  block += L'\0';
  if (environment.empty()) block += L'\0';

  // The console first: the process behind it must not inherit the pipes below,
  // or their readers would wait for it.
  std::optional<PseudoConsole> console;
  if (with_console) console.emplace();

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE null_input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, OPEN_EXISTING, 0, nullptr);
  Pipe out = InheritedPipe();
  Pipe err = InheritedPipe();

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null_input;
  startup.StartupInfo.hStdOutput = out.write;
  startup.StartupInfo.hStdError = err.write;
  DWORD flags = CREATE_UNICODE_ENVIRONMENT;
  if (with_console) {
    startup.lpAttributeList = console->AttributeList();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  } else {
    // No console: the display falls back to standard error.
    flags |= DETACHED_PROCESS;
  }

  PROCESS_INFORMATION process{};
  std::wstring program = Wide(argv[0]);
  std::wstring current = Wide(directory);
  BOOL started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                                block.data(), current.c_str(), &startup.StartupInfo, &process);
  CloseHandle(null_input);
  CloseHandle(out.write);
  CloseHandle(err.write);
  if (!started) {
    CloseHandle(out.read);
    CloseHandle(err.read);
    throw std::runtime_error("CreateProcess " + argv[0]);
  }

  ProgramResult result;
  std::thread out_reader = Collector(out.read, result.out);
  std::thread err_reader = Collector(err.read, result.err);
  std::thread console_reader;
  if (console) console_reader = Collector(console->TakeOutput(), result.console);

  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  result.exit_code = static_cast<int>(code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (console) {
    console->Close();
    console_reader.join();
  }
  out_reader.join();
  err_reader.join();
  return result;
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment,
                         const std::string& directory) {
  return RunChild(argv, environment, directory, false);
}

ProgramResult RunProgramOnConsole(const std::vector<std::string>& argv,
                                  const std::vector<std::string>& environment,
                                  const std::string& directory) {
  return RunChild(argv, environment, directory, true);
}

ScratchDirectory::ScratchDirectory() {
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("kestrion-" + std::to_string(random()));
    if (fs::create_directory(candidate)) {
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("no scratch directory");
}

void ScratchDirectory::SetDosAttributes(const std::string& relative, unsigned attributes) const {
  if (!SetFileAttributesW(fs::path(*this / relative).c_str(), attributes)) {
    throw std::runtime_error("SetFileAttributes " + relative);
  }
}

}  // namespace kestrion::testing
