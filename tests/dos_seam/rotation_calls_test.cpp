// Every int 21h call of a rotation of a set of three files over three
// installed ones, in order (the console's 02h and 09h aside): what each file
// costs in DOS calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos_seam/fake_int21.h"
#include "run/program.h"
#include "system/dos/int21_dos_services.h"

namespace kestrion::seam {
namespace {

// Up to the set-aside of the installed files: the configuration read, the set
// listed (one 1Ah for the run's listing), the interpreter checked, the
// installed files listed (the same area: no 1Ah).
const std::string kPlanned =
    "30 \n4A \n4A \n4A \n"
    "43 C:\\KESTRN.CFG get\n3D C:\\KESTRN.CFG\n44 #5\n42 #5\n3F #5\n3E #5\n"
    "60 C:\\SETS\\7.*\n1A \n4E C:\\SETS\\7.* 00\n4F \n4F \n4F \n"
    "60 C:\\KESTRN.CFG\n"
    "3D C:\\COMMAND.COM\n44 #5\n3E #5\n60 C:\\COMMAND.COM\n"
    "60 C:\\NOW\\S.*\n4E C:\\NOW\\S.* 00\n4F \n4F \n4F \n";

// Each file set aside by the name its listing gave, with no search: its
// attributes, the rename, the attribute that hides it.
std::string SetAside(const std::string& n) {
  return "43 C:\\NOW\\S." + n + " get\n56 C:\\NOW\\S." + n + " C:\\NOW\\~KS00" + n +
         ".OLD\n43 C:\\NOW\\~KS00" + n + ".OLD set 22\n";
}

// Each copy: EXEC, the child's code, the target opened and closed (whatever
// opens is there).
std::string Copy(const std::string& n) {
  return "4B C:\\COMMAND.COM\n4D \n3D C:\\NOW\\S." + n + "\n3E #5\n";
}

const std::string kRemovedAndRewritten =
    // After the EXECs the transfer area is the child's: 1Ah again.
    "1A \n4E C:\\NOW\\~KS?????.OLD 02\n"
    "41 C:\\NOW\\~KS00000.OLD\n4F \n41 C:\\NOW\\~KS00001.OLD\n4F \n41 C:\\NOW\\~KS00002.OLD\n4F \n"
    "60 C:\\SETS\\8.*\n1A \n4E C:\\SETS\\8.* 00\n"
    "3D C:\\KESTRN.CFG\n44 #5\n3E #5\n43 C:\\KESTRN.CFG get\n43 C:\\XRFGEA.PST get\n59 \n"
    "5B C:\\XRFGEA.PST 06\n40 #5\n40 #5\n40 #5\n40 #5\n40 #5\n40 #5\n3E #5\n"
    "41 C:\\KESTRN.CFG\n56 C:\\XRFGEA.PST C:\\KESTRN.CFG\n43 C:\\KESTRN.CFG set 20\n";

struct CallsCase {
  const char* name;
  std::uint8_t second_attributes;
  int exit_code;
  std::string calls;
};

TEST(Int21Calls, RotationOfThreeFiles) {
  const CallsCase cases[] = {
      {"plain", kArchive, 0,
       kPlanned + SetAside("000") + SetAside("001") + SetAside("002") + Copy("000") +
           Copy("001") + Copy("002") + kRemovedAndRewritten},
      // A read-only installed file is refused by the listing of the
      // installed files, before anything is set aside.
      {"read-only second file", kArchive | kReadOnly, 1,
       kPlanned.substr(0, kPlanned.find("4E C:\\NOW\\S.* 00\n")) +
           "4E C:\\NOW\\S.* 00\n4F \n"},
  };
  for (const CallsCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDos dos;
    dos.MakeFile("C:\\COMMAND.COM", "MZ");
    dos.MakeDirectory("C:\\SETS");
    dos.MakeDirectory("C:\\NOW");
    for (const char* n : {"000", "001", "002"}) {
      dos.MakeFile(std::string("C:\\SETS\\7.") + n, "new");
      dos.MakeFile(std::string("C:\\NOW\\S.") + n, "old",
                   std::string(n) == "001" ? c.second_attributes : kArchive);
    }
    dos.MakeFile("C:\\KESTRN.CFG", "C:\\NOW\\S\r\nC:\\SETS\\\r\n7\r\n");
    dos.SetCommandTail(" C:\\KESTRN.CFG");
    dos.SetEnvironment({"PATH=C:\\", "COMSPEC=C:\\COMMAND.COM"});
    {
      Int21DosServices services;
      EXPECT_EQ(RunKestrion(services, {.slash_options = true,
                                       .paragraphs_needed = ParagraphsToRun(),
                                       .plan_columns = 79}),
                c.exit_code);
    }
    EXPECT_EQ(dos.Misuses(), std::vector<std::string>{});
    std::string log;
    for (const FakeCall& call : dos.EveryCall()) {
      if (call.function != "02" && call.function != "09") {
        log += call.function + " " + call.what + "\n";
      }
    }
    EXPECT_EQ(log, c.calls);
  }
}

}  // namespace
}  // namespace kestrion::seam
