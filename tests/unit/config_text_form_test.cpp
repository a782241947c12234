// A whole run on a simulated DOS whose host reads a configuration's text in a
// form of its own, as Windows does: the run asks the host the form, refuses the
// one it does not read before anything changes, takes each line as the host
// gives it and writes each back in the file's form, the mark again where there
// was one. The host here is a small stand-in: its "code page" has the byte E9h
// for the text C3h A9h, no character for the byte 81h, and gives 90h as a
// text that it cannot write back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/program.h"
#include "shared/console_texts.h"
#include "support/simulated_dos.h"

namespace kestrion {
namespace {

using testing::GeneralMessage;
using testing::kBanner;

const std::string kDone = kBanner + testing::kMovingLine + testing::kUpdatingLine +
                          testing::kCompletedText;
const std::string kMark = "\xEF\xBB\xBF";

std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

class FormedTextDos : public SimulatedDos {
 public:
  TextForm GetTextForm(std::string_view first_bytes) override {
    if (first_bytes.starts_with("\xFF\xFE")) return TextForm::kUtf16;
    if (first_bytes.starts_with(kMark)) return TextForm::kUtf8WithMark;
    return TextForm::kCodePage;
  }
  TextForm SettleTextForm(TextForm form, const std::vector<std::string>& lines) override {
    settled_from = lines;
    for (const std::string& line : lines) {
      if (form == TextForm::kCodePage && line.find("\xC3\xA9") != std::string::npos) {
        return TextForm::kUtf8;
      }
    }
    return form;
  }
  std::optional<std::string> TextOfLine(TextForm form, std::string_view line) override {
    if (form != TextForm::kCodePage) return std::string(line);
    if (line.find('\x81') != std::string_view::npos) return std::nullopt;
    return Replaced(Replaced(std::string(line), "\xE9", "\xC3\xA9"), "\x90", "\xC2\x90");
  }
  std::optional<std::string> LineOfText(TextForm form, std::string_view text) override {
    if (form != TextForm::kCodePage) return std::string(text);
    if (text.find("\xC2\x90") != std::string_view::npos) return std::nullopt;
    return Replaced(std::string(text), "\xC3\xA9", "\xE9");
  }

  std::vector<std::string> settled_from;
};

// The sets lie in C:\éCRANS, as the program's text (UTF-8) names it.
void AddRotation(FormedTextDos& dos, const std::string& config) {
  dos.InstallCommandInterpreter();
  dos.AddFile("C:\\\xC3\xA9" "CRANS\\1.ANS", "one");
  dos.AddFile("C:\\\xC3\xA9" "CRANS\\2.ANS", "two");
  dos.AddFile("C:\\NOW.ANS", "old");
  dos.AddFile("C:\\KESTRN.CFG", config);
  dos.SetCommandTail("C:\\KESTRN.CFG");
}

TEST(ConfigTextForm, EachFormIsReadAsTheHostSaysAndWrittenBackInIt) {
  struct Case {
    std::string config;
    std::string rewritten;
  } cases[] = {
      // The code page's byte is the program's é, and goes back as that byte.
      {"C:\\NOW\r\nC:\\\xE9" "CRANS\r\n1\r\n", "C:\\NOW\r\nC:\\\xE9" "CRANS\\\r\n2\r\n"},
      {"C:\\NOW\r\nC:\\\xC3\xA9" "CRANS\r\n1\r\n", "C:\\NOW\r\nC:\\\xC3\xA9" "CRANS\\\r\n2\r\n"},
      {kMark + "C:\\NOW\r\nC:\\\xC3\xA9" "CRANS\r\n1\r\n",
       kMark + "C:\\NOW\r\nC:\\\xC3\xA9" "CRANS\\\r\n2\r\n"},
      // A mark with fewer than three lines after it: the missing ones stay empty.
      {kMark + "C:\\NOW\r\nC:\\\xC3\xA9" "CRANS", kMark + "C:\\NOW\r\nC:\\\xC3\xA9" "CRANS\\\r\n2\r\n"},
  };
  for (const Case& c : cases) {
    FormedTextDos dos;
    AddRotation(dos, c.config);
    EXPECT_EQ(RunKestrion(dos), 0) << c.config;
    EXPECT_EQ(dos.ConsoleOutput(), kDone + "1\r\n") << c.config;
    EXPECT_EQ(dos.DiagnosticOutput(), "") << c.config;
    EXPECT_EQ(dos.FileBytes("C:\\NOW.ANS"), "one") << c.config;
    EXPECT_EQ(dos.FileBytes("C:\\KESTRN.CFG"), c.rewritten) << c.config;
    // The form is settled on the three lines as the file holds them, after the mark.
    EXPECT_EQ(dos.settled_from.size(), 3u);
    EXPECT_EQ(dos.settled_from.at(0), "C:\\NOW") << c.config;
  }
}

// A form the host does not read, a line it has no text for, and a text it
// cannot write back: 54, with the configuration whole. The first two stop
// before anything is listed or deleted.
TEST(ConfigTextForm, WhatTheHostCannotReadOrWriteIsRefusedWith54) {
  const std::string kUtf16 = std::string("\xFF\xFE" "C\0:\0\\\0N\0O\0W\0\r\0\n\0", 18);
  struct Case {
    std::string config;
    std::string console;
    std::string diagnostic;
    std::vector<std::string> root;  // what C:\ holds afterwards
  } cases[] = {
      {kUtf16, kBanner + GeneralMessage(" 54"),
       "kestrn: reading the configuration: C:\\KESTRN.CFG: saved as UTF-16 (\"Unicode\"), a form "
       "this program does not read: save it as UTF-8 or ANSI (error 54)\n",
       {}},
      {"C:\\NOW\r\nC:\\\xE9" "CRANS\\\x81\r\n1\r\n", kBanner + GeneralMessage(" 54"),
       "kestrn: reading the configuration: C:\\KESTRN.CFG: line 2 holds bytes that are no text "
       "of this host's code page (error 54)\n",
       {}},
      {"C:\\NOW\x90\r\nC:\\\xE9" "CRANS\r\n1\r\n",
       kBanner + testing::kMovingLine + testing::kUpdatingLine + GeneralMessage(" 54"),
       "kestrn: rewriting the configuration: C:\\KESTRN.CFG: line 1 has no form in the file's "
       "code page (error 54)\n",
       {"NOW\xC2\x90.ANS"}},
  };
  for (const Case& c : cases) {
    FormedTextDos dos;
    AddRotation(dos, c.config);
    EXPECT_EQ(RunKestrion(dos), 1) << c.config;
    EXPECT_EQ(dos.ConsoleOutput(), c.console) << c.config;
    EXPECT_EQ(dos.DiagnosticOutput(), c.diagnostic) << c.config;
    EXPECT_EQ(dos.FileBytes("C:\\KESTRN.CFG"), c.config) << c.config;
    EXPECT_EQ(dos.FileBytes("C:\\NOW.ANS"), "old") << c.config;
    std::vector<std::string> root = {"COMMAND.COM", "\xC3\xA9" "CRANS", "NOW.ANS", "KESTRN.CFG"};
    root.insert(root.end(), c.root.begin(), c.root.end());
    EXPECT_EQ(dos.ListDirectory("C:\\"), root) << c.config;
    EXPECT_EQ(dos.OpenHandleCount(), 0u);
  }
}

}  // namespace
}  // namespace kestrion
