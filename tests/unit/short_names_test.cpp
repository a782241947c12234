#include "system/short_names.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrion {
namespace {

std::string TemplateText(std::string_view component) {
  NameTemplate t = MakeNameTemplate(component);
  return std::string(t.begin(), t.end());
}

TEST(NameTemplate, FieldsWildcardsAndCase) {
  EXPECT_EQ(TemplateText("2.*"), "2       ???");
  EXPECT_EQ(TemplateText("logo.ans"), "LOGO    ANS");
  EXPECT_EQ(TemplateText("*.*"), "???????????");
  EXPECT_EQ(TemplateText("AB*CD.X*"), "AB??????X??");
  EXPECT_EQ(TemplateText("LONGERNAME.TEXT"), "LONGERNATEX");
  EXPECT_EQ(TemplateText("LOGO"), "LOGO       ");
  EXPECT_EQ(TemplateText(""), "           ");
}

TEST(NameTemplate, MembersOfASet) {
  NameTemplate set2 = MakeNameTemplate("2.*");
  for (std::string_view name : {"2", "2.ANS", "2.X", "2.ans"}) {
    EXPECT_TRUE(MatchesTemplate(set2, name)) << name;
  }
  for (std::string_view name : {"20.ANS", "12.ANS", "2A.ANS", "", "2.ANSI", "123456789"}) {
    EXPECT_FALSE(MatchesTemplate(set2, name)) << name;
  }
  EXPECT_TRUE(MatchesTemplate(MakeNameTemplate("LOGO"), "LOGO"));
  EXPECT_FALSE(MatchesTemplate(MakeNameTemplate("LOGO"), "LOGO.ANS"));
}

TEST(ShortNames, OnlyValidShortNamesInCapitals) {
  EXPECT_EQ(ShortNameOf("2.ans"), "2.ANS");
  EXPECT_EQ(ShortNameOf("Logo"), "LOGO");
  EXPECT_EQ(ShortNameOf("A~1.$$$"), "A~1.$$$");
  for (std::string_view name : {"", ".hidden", "longername.ans", "a.ansi", "a b.ans", "a.b.c",
                                "a.", "a+b", "a;b", "a[1]"}) {
    EXPECT_EQ(ShortNameOf(name), std::nullopt) << name;
  }
}

// The host names a long base takes: itself in any case, alone or with a short
// name's extension; every other sign as it stands.
TEST(ShortNames, WholeHostNamesABaseTakes) {
  struct Case {
    std::string_view component;
    std::vector<std::string_view> taken, not_taken;
  } cases[] = {
      {"WELCOMESCREEN.*",
       {"WELCOMESCREEN", "welcomescreen.ans", "WelcomeScreen.A", "WELCOMESCREEN.$$$"},
       {"WELCOMESCREEN.ANSI", "WELCOMESCREEN.", "WELCOMESCREEN2.ANS", "WELCOMES.ANS",
        "WELCOMESCREEN.A B", "WELCOMESCREEN.A.B", "WELCOMESCREEN.*", "XWELCOMESCREEN"}},
      {"MY LOGIN.*", {"MY LOGIN", "my login.asc"}, {"MY  LOGIN.ANS", "MYLOGIN.ANS", "MY"}},
      {"L,G.*", {"L,G", "l,g.ans"}, {"L.G", "L;G.ANS"}},
      {"MY.LOGIN.*", {"MY.LOGIN", "my.login.ans"}, {"MY.LOG", "MY.LOGIN.ANSI"}},
      {"LOGIN.*", {"LOGIN", "login.ans"}, {"LOGIN1", "LOGIN.ANSI"}},
      {"L?G.*", {"L?G.ANS"}, {"LOG.ANS"}},
      {".*", {}, {".ANS", "", "A"}},
      {"WELCOMESCREEN.ANS", {"WELCOMESCREEN.ANS", "welcomescreen.ans"},
       {"WELCOMESCREEN", "WELCOMESCREEN.ASC", "WELCOMESCREEN.ANS.ANS"}},
      {"MY LOGIN", {"MY LOGIN", "my login"}, {"MY LOGIN.ANS"}},
  };
  for (const Case& c : cases) {
    for (std::string_view name : c.taken) {
      EXPECT_TRUE(TakesHostName(c.component, name)) << c.component << " " << name;
    }
    for (std::string_view name : c.not_taken) {
      EXPECT_FALSE(TakesHostName(c.component, name)) << c.component << " " << name;
    }
  }
}

TEST(SplitPath, DirectoryEndsAtLastSeparatorOrDriveColon) {
  struct Case {
    std::string_view path, directory, last;
  } cases[] = {
      {"C:\\SETS\\2.*", "C:\\SETS\\", "2.*"}, {"/tmp/show/now.*", "/tmp/show/", "now.*"},
      {"C:LOGO.*", "C:", "LOGO.*"},           {"LOGO.*", "", "LOGO.*"},
      {"a\\b/c", "a\\b/", "c"},               {"1:x", "", "1:x"},
      // Read from the end: a last separator, a root, a drive alone, a ":" that
      // is no drive's.
      {"C:\\X\\", "C:\\X\\", ""},             {"\\", "\\", ""},
      {"C:", "C:", ""},                       {"", "", ""},
      {"\\:x", "\\", ":x"},                   {"C:x:y", "C:", "x:y"},
      {"C:\\a:b", "C:\\", "a:b"},
  };
  for (const Case& c : cases) {
    PathParts parts = SplitPath(c.path);
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.last, c.last) << c.path;
  }
  EXPECT_EQ(CompleteSearchPattern("C:"), "C:*.*");
  EXPECT_EQ(CompleteSearchPattern("C:\\X\\"), "C:\\X\\*.*");
  EXPECT_EQ(CompleteSearchPattern("C:\\X"), "C:\\X");
}

}  // namespace
}  // namespace kestrion
