// Whole runs on the Windows back end with a configuration in each form that
// Windows' editors save it in: UTF-8 with its mark and without, the ANSI code
// page, and UTF-16 in either byte order, which is refused. The configuration,
// the sets and the installed screen lie in a folder named "écrans", so that
// every path the run gives Windows, and every copy command cmd.exe runs, holds
// a character beyond ASCII.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "run/program.h"
#include "shared/console_texts.h"
#include "support/win32_fixture.h"

namespace kestrion::testing {
namespace {

namespace fs = std::filesystem;

// "écrans" in the program's own text, UTF-8; and as the Western code page
// (1252) writes it.
const std::string kScreensUtf8 = "\xC3\xA9" "crans";
const std::string kScreensAnsi = "\xE9" "crans";
const std::string kMark = "\xEF\xBB\xBF";

class Win32ConfigurationTextTest : public Win32Fixture {
 protected:
  Win32ConfigurationTextTest() {
    fs::create_directories(Folder() / "SETS");
    Write("SETS/1.ANS", "one");
    Write("SETS/1.ASC", "one in ascii");
    Write("SETS/2.ANS", "two");
    Write("LOGIN.ANS", "old");
    Write("LOGIN.TXT", "old text");
  }

  // The folder "écrans" in the scratch directory, named in UTF-16.
  fs::path Folder() const { return fs::path(disk.path()) / L"\x00E9" L"crans"; }
  void Write(const std::string& relative, const std::string& bytes) const {
    std::ofstream file(Folder() / relative, std::ios::binary | std::ios::trunc);
    file << bytes;
  }
  // Every file in the folder and below it: its path there, and its bytes.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Folder())) {
      if (!entry.is_regular_file()) continue;
      std::ifstream file(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << file.rdbuf();
      files[fs::relative(entry.path(), Folder()).generic_string()] = bytes.str();
    }
    return files;
  }

  // The configuration's three lines with "écrans" in the given bytes.
  std::string Lines(const std::string& screens, const std::string& number) const {
    std::string folder = disk.path() + "\\" + screens;
    return folder + "\\LOGIN\r\n" + folder + "\\SETS\\\r\n" + number + "\r\n";
  }

  // A run of kestrn.exe on the configuration, named on its command line.
  int Run() {
    dos = MakeServices(L"kestrn.exe " + (Folder() / "KESTRN.CFG").wstring());
    return RunKestrion(*dos);
  }
};

// Each form installs the set from the folder and is rewritten in its own form,
// byte for byte: the mark kept where there was one, the code page's byte kept
// where the file was written in it.
TEST_F(Win32ConfigurationTextTest, EachFormInstallsItsSetAndIsRewrittenInItsOwnForm) {
  struct Case {
    std::string form;
    std::string start;    // the bytes before the lines
    std::string screens;  // "écrans" as the file writes it
  } cases[] = {
      {"UTF-8 with its mark", kMark, kScreensUtf8},
      {"UTF-8 without it", "", kScreensUtf8},
      {"the ANSI code page", "", kScreensAnsi},
  };
  for (const Case& c : cases) {
    if (c.screens == kScreensAnsi && GetACP() != 1252) {
      std::cout << "skipped: " << c.form << ", the case of the Western code page\n";
      continue;
    }
    Write("KESTRN.CFG", c.start + Lines(c.screens, "1"));
    Write("LOGIN.ANS", "old");
    Write("LOGIN.TXT", "old text");
    std::size_t out = StandardOutput().size();
    std::size_t err = StandardError().size();

    EXPECT_EQ(Run(), 0) << c.form;
    dos.reset();

    EXPECT_EQ(StandardOutput().substr(out),
              kBanner + kMovingLine + kUpdatingLine + kCompletedText + "1\r\n")
        << c.form;
    EXPECT_EQ(StandardError().substr(err), "") << c.form;
    EXPECT_EQ(Files(), (std::map<std::string, std::string>{
                           {".kestrn-KESTRN.CFG.lock", ""},
                           {"KESTRN.CFG", c.start + Lines(c.screens, "2")},
                           {"LOGIN.ANS", "one"},
                           {"LOGIN.ASC", "one in ascii"},
                           {"SETS/1.ANS", "one"},
                           {"SETS/1.ASC", "one in ascii"},
                           {"SETS/2.ANS", "two"},
                       }))
        << c.form;
    fs::remove(Folder() / "LOGIN.ASC");
  }
}

// UTF-16, as Notepad saves "Unicode", is refused before anything is changed:
// error 54 for a configuration whose text the run does not read, with a
// diagnostic that says so in words (the name in the code page of the log).
TEST_F(Win32ConfigurationTextTest, Utf16IsRefusedAndNothingChanges) {
  if (GetACP() != 1252) GTEST_SKIP() << "the log's bytes are those of the Western code page";
  std::wstring text = L"C:\\" L"\x00E9" L"crans\\LOGIN\r\nC:\\" L"\x00E9" L"crans\\SETS\r\n1\r\n";
  struct Case {
    std::string form;
    bool big_endian;
  } cases[] = {{"little-endian", false}, {"big-endian", true}};
  for (const Case& c : cases) {
    std::string bytes = c.big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (wchar_t unit : text) {
      char low = static_cast<char>(unit & 0xFF);
      char high = static_cast<char>(unit >> 8);
      bytes += c.big_endian ? std::string{high, low} : std::string{low, high};
    }
    Write("KESTRN.CFG", bytes);
    std::map<std::string, std::string> before = Files();
    // The configuration is locked before it is read, and its lock file stays.
    before[".kestrn-KESTRN.CFG.lock"] = "";
    std::size_t out = StandardOutput().size();
    std::size_t err = StandardError().size();

    EXPECT_EQ(Run(), 1) << c.form;
    dos.reset();

    EXPECT_EQ(StandardOutput().substr(out), kBanner + GeneralMessage(" 54")) << c.form;
    EXPECT_EQ(StandardError().substr(err),
              "kestrn: reading the configuration: " + disk.path() + "\\" + kScreensAnsi +
                  "\\KESTRN.CFG: saved as UTF-16 (\"Unicode\"), a form this program does not "
                  "read: save it as UTF-8 or ANSI (error 54)\r\n")
        << c.form;
    EXPECT_EQ(Files(), before) << c.form;
  }
}

}  // namespace
}  // namespace kestrion::testing
