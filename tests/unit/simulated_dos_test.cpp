// The simulated DOS must behave as DOS does wherever the program relies on it;
// otherwise the in-process tests would prove nothing.
#include "support/simulated_dos.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrion {
namespace {

using ::testing::ElementsAre;
using Names = std::vector<std::string>;

constexpr std::uint8_t kReadOnly = 0x01;
constexpr std::uint8_t kHidden = 0x02;
constexpr std::uint8_t kSystem = 0x04;

// The whole file through the services, or nullopt when the open fails.
std::optional<std::string> ReadThrough(SimulatedDos& dos, std::string_view path) {
  FileHandle handle = -1;
  if (dos.Open(path, AccessMode::kRead, handle).failed) return std::nullopt;
  std::string bytes;
  std::uint8_t block[128];
  std::size_t count = 0;
  do {
    EXPECT_FALSE(dos.Read(handle, block, sizeof block, count).failed);
    bytes.append(reinterpret_cast<const char*>(block), count);
  } while (count > 0);
  EXPECT_FALSE(dos.Close(handle).failed);
  return bytes;
}

std::size_t WriteThrough(SimulatedDos& dos, FileHandle handle, std::string_view bytes) {
  std::size_t count = 0;
  EXPECT_FALSE(
      dos.Write(handle, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), count)
          .failed);
  return count;
}

Names List(SimulatedDos& dos, std::string_view pattern) {
  Names names;
  FindArea area;
  for (DosStatus status = dos.FindFirst(pattern, area); !status.failed;
       status = dos.FindNext(area)) {
    names.push_back(area.found_name);
  }
  return names;
}

// C:\SETS in directory order: 2.ANS, 20.ANS, 2.ASC, a hidden 2.BAK, 2, and
// entries no listing may give.
void AddScreenSets(SimulatedDos& dos) {
  dos.AddFile("C:\\SETS\\2.ANS", "ans");
  dos.AddFile("C:\\SETS\\20.ANS", "twenty");
  dos.AddFile("C:\\SETS\\2.ASC", "asc");
  dos.AddFile("C:\\SETS\\2.BAK", "bak", kHidden);
  dos.AddFile("C:\\SETS\\2", "bare");
  dos.AddFile("C:\\SETS\\2.SYS", "sys", kSystem);
  dos.AddDirectory("C:\\SETS\\2.DIR");
  dos.AddFile("C:\\SETS\\2.RO", "read-only", kReadOnly);
}

TEST(SimulatedDosPaths, NamesAreStoredInCapitalsAndFoundInAnyCase) {
  SimulatedDos dos;
  dos.AddFile("c:\\show\\sets\\2.ans", "screen");
  dos.AddFile("c:\\show\\LongName.Text", "cut");
  EXPECT_EQ(dos.ListDirectory("C:\\"), Names{"SHOW"});
  EXPECT_EQ(dos.ListDirectory("c:\\Show"), (Names{"SETS", "LONGNAME.TEX"}));

  dos.SetCurrentDirectory("C:\\SHOW");
  for (std::string_view path :
       {"C:\\SHOW\\SETS\\2.ANS", "c:/show/sets/2.ans", "\\Show\\Sets\\2.Ans", "sets\\2.ans",
        "C:SETS\\2.ANS", ".\\SETS\\..\\SETS\\2.ANS"}) {
    EXPECT_EQ(ReadThrough(dos, path), "screen") << path;
  }
  EXPECT_EQ(ReadThrough(dos, "longname.text"), "cut");
}

TEST(SimulatedDosPaths, OpenCreateAndDeleteRefuseAsDosDoes) {
  SimulatedDos dos;
  dos.AddFile("C:\\X\\LOCKED.TXT", "keep", kReadOnly);
  dos.AddFile("C:\\X\\PLAIN.TXT", "plain");
  dos.AddDirectory("C:\\X\\SUB");
  struct Case {
    std::string_view what, path;
    DosErrorCode open_read, open_write, del, create;
  } cases[] = {
      {"read-only file", "C:\\X\\LOCKED.TXT", 0, 0x05, 0x05, 0x05},
      {"directory", "C:\\X\\SUB", 0x05, 0x05, 0x05, 0x05},
      {"missing file", "C:\\X\\NONE.TXT", 0x02, 0x02, 0x02, 0},
      {"missing directory", "C:\\NOWHERE\\A.TXT", 0x03, 0x03, 0x03, 0x03},
      {"invalid drive", "Q:\\A.TXT", 0x0F, 0x0F, 0x0F, 0x0F},
  };
  for (const Case& c : cases) {
    auto code = [&dos](DosStatus status, const FileHandle& handle) {
      if (!status.failed) return dos.Close(handle).failed ? DosErrorCode{0xFF} : DosErrorCode{0};
      return status.code;
    };
    FileHandle handle = -1;
    EXPECT_EQ(code(dos.Open(c.path, AccessMode::kRead, handle), handle), c.open_read) << c.what;
    EXPECT_EQ(code(dos.Open(c.path, AccessMode::kWrite, handle), handle), c.open_write) << c.what;
    EXPECT_EQ(code(dos.Delete(c.path), handle), c.del) << c.what;
    EXPECT_EQ(dos.GetExtendedError(), c.del) << c.what;
    EXPECT_EQ(code(dos.Create(c.path, handle), handle), c.create) << c.what;
  }
  EXPECT_EQ(dos.FileBytes("C:\\X\\LOCKED.TXT"), "keep");
  EXPECT_EQ(dos.FileBytes("C:\\X\\PLAIN.TXT"), "plain");
  EXPECT_EQ(dos.ListDirectory("C:\\X"), (Names{"LOCKED.TXT", "PLAIN.TXT", "SUB", "NONE.TXT"}));
  EXPECT_EQ(dos.OpenHandleCount(), 0u);
}

TEST(SimulatedDosFiles, FullDiskWritesWhatFitsAndReportsFewerBytes) {
  SimulatedDos dos;
  dos.AddFile("C:\\OTHER", "1234");
  dos.SetDiskCapacity('C', 10);
  FileHandle handle = -1;
  ASSERT_FALSE(dos.Create("C:\\NEW", handle).failed);
  EXPECT_EQ(WriteThrough(dos, handle, "abcdefgh"), 6u);
  EXPECT_EQ(WriteThrough(dos, handle, "x"), 0u);
  ASSERT_FALSE(dos.SeekFromStart(handle, 0).failed);
  EXPECT_EQ(WriteThrough(dos, handle, "ABC"), 3u);  // overwriting takes no room
  ASSERT_FALSE(dos.Close(handle).failed);
  EXPECT_EQ(dos.FileBytes("C:\\NEW"), "ABCdef");
}

TEST(SimulatedDosListing, OrdinaryFilesOnlyInDirectoryOrder) {
  SimulatedDos dos;
  AddScreenSets(dos);
  EXPECT_THAT(List(dos, "C:\\SETS\\2.*"), ElementsAre("2.ANS", "2.ASC", "2", "2.RO"));
  EXPECT_THAT(List(dos, "c:\\sets\\2.a*"), ElementsAre("2.ANS", "2.ASC"));
  EXPECT_THAT(List(dos, "C:\\SETS\\"), ElementsAre("2.ANS", "20.ANS", "2.ASC", "2", "2.RO"));

  FindArea area;
  ASSERT_FALSE(dos.FindFirst("C:\\SETS\\2", area).failed);
  EXPECT_EQ(area.found_name, "2");
  // Once over, the listing stays over.
  for (int i = 0; i < 2; ++i) {
    DosStatus status = dos.FindNext(area);
    EXPECT_TRUE(status.failed);
    EXPECT_EQ(status.code, 0x12);
  }
}

TEST(SimulatedDosListing, FailuresOnDos3AndDos2) {
  for (int major : {5, 2}) {
    SimulatedDos dos;
    dos.SetVersion(major, 0);
    AddScreenSets(dos);
    dos.AddDrive('A');
    dos.SetDriveNotReady('A');
    struct Case {
      std::string_view pattern;
      DosErrorCode code;
    } cases[] = {{"C:\\SETS\\9.*", 0x12}, {"C:\\NONE\\2.*", 0x03}, {"Q:\\2.*", 0x0F}};
    for (const Case& c : cases) {
      FindArea area;
      DosStatus status = dos.FindFirst(c.pattern, area);
      EXPECT_TRUE(status.failed) << c.pattern;
      EXPECT_EQ(status.code, c.code) << c.pattern;
      EXPECT_EQ(dos.GetExtendedError(), major >= 3 ? c.code : 0x01) << c.pattern;
      EXPECT_FALSE(dos.TakeCriticalError().ran) << c.pattern;
    }
    FindArea area;
    EXPECT_TRUE(dos.FindFirst("A:\\*.*", area).failed);
    CriticalError critical = dos.TakeCriticalError();
    EXPECT_TRUE(critical.ran);
    EXPECT_EQ(critical.code, 2);
    EXPECT_FALSE(dos.TakeCriticalError().ran);
  }
}

TEST(SimulatedDosListing, DeletingDuringAListingSkipsNothingAndTwoSearchesAreIndependent) {
  SimulatedDos dos;
  for (std::string_view name : {"LOGO.ANS", "LOGO.TXT", "LOGO", "LOGO2.ANS", "OTHER"}) {
    dos.AddFile("C:\\X\\" + std::string(name), "old");
  }
  FindArea everything;
  ASSERT_FALSE(dos.FindFirst("C:\\X\\*.*", everything).failed);
  EXPECT_EQ(everything.found_name, "LOGO.ANS");

  Names deleted;
  FindArea installed;
  for (DosStatus status = dos.FindFirst("c:\\x\\logo.*", installed); !status.failed;
       status = dos.FindNext(installed)) {
    deleted.push_back(installed.found_name);
    EXPECT_FALSE(dos.Delete("C:\\X\\" + installed.found_name).failed);
  }
  EXPECT_EQ(deleted, (Names{"LOGO.ANS", "LOGO.TXT", "LOGO"}));
  EXPECT_EQ(dos.ListDirectory("C:\\X"), (Names{"LOGO2.ANS", "OTHER"}));

  // The first search goes on where it stood, past the entries deleted since.
  ASSERT_FALSE(dos.FindNext(everything).failed);
  EXPECT_EQ(everything.found_name, "LOGO2.ANS");

  // A new entry takes the first free slot, as in a DOS directory.
  dos.AddFile("C:\\X\\NEW", "");
  EXPECT_EQ(dos.ListDirectory("C:\\X"), (Names{"NEW", "LOGO2.ANS", "OTHER"}));
}

// A clean run of three calls, replayed failing at each call in turn.
DosStatus ReadConfig(SimulatedDos& dos, int& failed_step) {
  FileHandle handle = -1;
  std::uint8_t block[128];
  std::size_t count = 0;
  failed_step = 1;
  if (DosStatus status = dos.Open("C:\\A.CFG", AccessMode::kRead, handle); status.failed) {
    return status;
  }
  failed_step = 2;
  if (DosStatus status = dos.Read(handle, block, sizeof block, count); status.failed) {
    return status;
  }
  failed_step = 3;
  if (DosStatus status = dos.Close(handle); status.failed) return status;
  failed_step = 0;
  return DosStatus::Success();
}

TEST(SimulatedDosFaults, TheNthCallFailsWithTheCodeOfTheVersion) {
  SimulatedDos clean;
  clean.AddFile("C:\\A.CFG", "X");
  int step = -1;
  EXPECT_FALSE(ReadConfig(clean, step).failed);
  ASSERT_EQ(clean.CallCount(), 3u);
  std::vector<std::string> log;
  for (const DosCall& call : clean.Calls()) log.push_back(call.Describe());
  EXPECT_EQ(log, (std::vector<std::string>{"Open C:\\A.CFG", "Read #5 128", "Close #5"}));

  for (int major : {3, 2}) {
    for (std::size_t k = 1; k <= clean.CallCount(); ++k) {
      SimulatedDos dos;
      dos.SetVersion(major, 30);
      dos.AddFile("C:\\A.CFG", "X");
      dos.PlanFault(k, DosFault::Error(dos_code::kSharingViolation, dos_code::kAccessDenied));
      DosStatus status = ReadConfig(dos, step);
      EXPECT_EQ(step, static_cast<int>(k));
      EXPECT_TRUE(status.failed);
      EXPECT_EQ(status.code, 0x05);
      EXPECT_EQ(dos.GetExtendedError(), major >= 3 ? 0x20 : 0x01);
      EXPECT_FALSE(dos.TakeCriticalError().ran);
    }
  }
}

TEST(SimulatedDosFaults, PerServiceCriticalAndShortWriteFaults) {
  SimulatedDos dos;
  dos.AddFile("C:\\X\\A", "a");
  dos.AddFile("C:\\X\\B", "b");
  dos.PlanFault(DosService::kDelete, 2, DosFault::Critical(critical_code::kWriteProtected));
  dos.PlanFault(DosService::kWrite, 1, DosFault::ShortWrite(2));

  EXPECT_FALSE(dos.Delete("C:\\X\\A").failed);
  EXPECT_FALSE(dos.TakeCriticalError().ran);
  DosStatus status = dos.Delete("C:\\X\\B");
  EXPECT_TRUE(status.failed);
  EXPECT_EQ(status.code, 0x13);
  EXPECT_EQ(dos.GetExtendedError(), dos_code::kFailOnCritical);
  CriticalError critical = dos.TakeCriticalError();
  EXPECT_TRUE(critical.ran);
  EXPECT_EQ(critical.code, 0);
  EXPECT_FALSE(dos.TakeCriticalError().ran);  // reported once
  EXPECT_EQ(dos.FileBytes("C:\\X\\B"), "b");  // the failed call did nothing

  FileHandle handle = -1;
  ASSERT_FALSE(dos.Create("C:\\X\\C", handle).failed);
  EXPECT_EQ(WriteThrough(dos, handle, "12345"), 2u);
  EXPECT_EQ(WriteThrough(dos, handle, "67"), 2u);
  EXPECT_EQ(dos.FileBytes("C:\\X\\C"), "1267");
  EXPECT_EQ(dos.CallCount(DosService::kDelete), 2u);
  EXPECT_EQ(dos.CallCount(DosService::kWrite), 2u);
}

TEST(SimulatedDosFaults, TextMemoryBudgetLimitAndPlan) {
  SimulatedDos dos;
  dos.SetTextMemoryBudget(10);
  dos.SetTextCountLimit(2);
  dos.PlanFault(DosService::kClaimTextMemory, 1, DosFault::NoRoom());
  EXPECT_EQ(dos.ClaimTextMemory(1), MemoryAnswer::kNoRoom);
  EXPECT_EQ(dos.ClaimTextMemory(6), MemoryAnswer::kGranted);
  EXPECT_EQ(dos.ClaimTextMemory(5), MemoryAnswer::kNoMemory);
  EXPECT_EQ(dos.ClaimTextMemory(4), MemoryAnswer::kGranted);
  EXPECT_EQ(dos.ClaimTextMemory(0), MemoryAnswer::kNoRoom);  // a third text is one too many
}

// The place named for a call is kept beside it, even for a call that failed;
// a call named none has none, and a second place for one call is refused.
TEST(SimulatedDosFaults, ThePlaceNamedForEachCallIsKeptBesideIt) {
  SimulatedDos dos;
  dos.AddFile("C:\\A.TXT", "a");
  EXPECT_THROW(dos.NoteCallPlace(ProgramPlace{8}), std::logic_error);
  FileHandle handle = -1;
  ASSERT_FALSE(dos.Open("C:\\A.TXT", AccessMode::kRead, handle).failed);
  dos.NoteCallPlace(ProgramPlace{8});
  EXPECT_TRUE(dos.Open("C:\\B.TXT", AccessMode::kRead, handle).failed);
  dos.NoteCallPlace(ProgramPlace{16});
  EXPECT_EQ(dos.ClaimTextMemory(3), MemoryAnswer::kGranted);
  EXPECT_THAT(dos.CallPlaces(), ElementsAre(std::optional{ProgramPlace{8}},
                                            std::optional{ProgramPlace{16}}, std::nullopt));
  dos.NoteCallPlace(ProgramPlace{24});
  EXPECT_THROW(dos.NoteCallPlace(ProgramPlace{32}), std::logic_error);
  EXPECT_EQ(dos.CallPlaces().back(), ProgramPlace{24});
}

TEST(SimulatedDosExecute, BuiltInInterpreterCopiesSilentlyIntoPlace) {
  SimulatedDos dos;
  dos.InstallCommandInterpreter();
  EXPECT_EQ(dos.GetEnvironment(), std::vector<std::string>{"COMSPEC=C:\\COMMAND.COM"});
  AddScreenSets(dos);
  dos.AddFile("C:\\X\\LOGO.TXT", "");
  dos.AddFile("C:\\X\\LOGO.ASC", "previous");
  const std::string tails[] = {
      "/C copy C:\\SETS\\2.ANS c:\\x\\logo.ANS > nul",
      "/C copy C:\\SETS\\2.ASC C:\\X\\LOGO.ASC > nul",
      "/c COPY \"C:\\SETS\\2\" C:\\X\\ >NUL.TXT",
      "/C copy C:\\SETS\\MISSING C:\\X\\LOGO.GIF > nul",
      "/C copy C:\\SETS\\2.BAK C:\\X\\LOGO.BAK > nul",
      "/C copy C:\\SETS\\20.ANS C:\\NOWHERE\\LOGO.ANS > nul",
  };
  for (const std::string& tail : tails) {
    EXPECT_FALSE(dos.Execute("C:\\COMMAND.COM", tail).failed) << tail;
  }
  EXPECT_EQ(dos.ConsoleOutput(), "");
  EXPECT_EQ(dos.ListDirectory("C:\\X"), (Names{"LOGO.TXT", "LOGO.ASC", "LOGO.ANS", "2"}));
  EXPECT_EQ(dos.FileBytes("C:\\X\\LOGO.ANS"), "ans");
  EXPECT_EQ(dos.FileBytes("C:\\X\\LOGO.ASC"), "asc");
  EXPECT_EQ(dos.FileBytes("C:\\X\\2"), "bare");
  ASSERT_EQ(dos.Executions().size(), std::size(tails));
  EXPECT_EQ(dos.Executions()[0], (ExecutedCommand{"C:\\COMMAND.COM", tails[0]}));

  // Without the redirection the interpreter's own messages reach the console.
  dos.Execute("C:\\COMMAND.COM", "/C copy C:\\SETS\\2.ANS C:\\X\\LOGO.ANS");
  dos.Execute("C:\\COMMAND.COM", "/C copy C:\\SETS\\9.ANS C:\\X\\LOGO.ANS");
  dos.Execute("C:\\COMMAND.COM", "/C dir");
  EXPECT_EQ(dos.ConsoleOutput(),
            "        1 file(s) copied\r\n        0 file(s) copied\r\nBad command or file name\r\n");
}

TEST(SimulatedDosExecute, ProgramMustBeAFileAndTestsMayReplaceTheInterpreter) {
  SimulatedDos dos;
  dos.AddFile("C:\\DOS\\COMMAND.COM", "MZ");
  dos.AddDirectory("C:\\DOS\\SUB");
  struct Case {
    std::string_view program;
    DosErrorCode code;
  } cases[] = {{"C:\\DOS\\NONE.COM", 0x02},
               {"C:\\NONE\\COMMAND.COM", 0x03},
               {"C:\\DOS\\SUB", 0x05},
               {"Q:\\COMMAND.COM", 0x0F}};
  for (const Case& c : cases) {
    DosStatus status = dos.Execute(c.program, "/C copy A B > nul");
    EXPECT_TRUE(status.failed) << c.program;
    EXPECT_EQ(status.code, c.code) << c.program;
  }
  EXPECT_TRUE(dos.Executions().empty());

  std::vector<std::string> seen;
  dos.SetInterpreter([&seen](SimulatedDos& self, const ExecutedCommand& command) {
    seen.push_back(command.tail);
    self.AddFile("C:\\RAN", command.program);
  });
  EXPECT_FALSE(dos.Execute("c:\\dos\\command.com", "/C anything").failed);
  EXPECT_EQ(seen, std::vector<std::string>{"/C anything"});
  EXPECT_EQ(dos.FileBytes("C:\\RAN"), "c:\\dos\\command.com");
  EXPECT_EQ(dos.CallCount(), 5u);  // the interpreter's own work is not counted
}

TEST(SimulatedDosDevices, ConAndNulAreCharacterDevicesInAnyDirectory) {
  SimulatedDos dos;
  dos.SetConsoleInput("ab");
  FileHandle con = -1;
  ASSERT_FALSE(dos.Open("c:\\x\\con.txt", AccessMode::kRead, con).failed);
  std::uint16_t info = 0;
  ASSERT_FALSE(dos.GetDeviceInformation(con, info).failed);
  EXPECT_EQ(info & 0xC0, 0xC0);
  ASSERT_FALSE(dos.SetRawMode(con).failed);
  std::uint8_t byte = 0;
  std::size_t count = 0;
  std::string typed;
  for (;;) {
    ASSERT_FALSE(dos.GetDeviceInformation(con, info).failed);
    if ((info & device_info::kInputNotEnded) == 0) break;
    ASSERT_FALSE(dos.Read(con, &byte, 1, count).failed);
    ASSERT_EQ(count, 1u);
    typed += static_cast<char>(byte);
  }
  EXPECT_EQ(typed, "ab");
  EXPECT_EQ(info & 0x80, 0x80);
  ASSERT_FALSE(dos.Read(con, &byte, 1, count).failed);
  EXPECT_EQ(count, 0u);

  FileHandle out = -1;
  ASSERT_FALSE(dos.Create("CON", out).failed);
  EXPECT_EQ(WriteThrough(dos, out, "shown\r\n"), 7u);
  FileHandle nul = -1;
  ASSERT_FALSE(dos.Open("Nul", AccessMode::kWrite, nul).failed);
  EXPECT_EQ(WriteThrough(dos, nul, "gone"), 4u);
  ASSERT_FALSE(dos.Open("C:\\NUL.DAT", AccessMode::kRead, nul).failed);
  ASSERT_FALSE(dos.Read(nul, &byte, 1, count).failed);
  EXPECT_EQ(count, 0u);
  ASSERT_FALSE(dos.GetDeviceInformation(nul, info).failed);
  EXPECT_EQ(info & 0xC0, 0x80);
  EXPECT_EQ(dos.ConDeviceOutput(), "shown\r\n");
  EXPECT_EQ(dos.ConsoleOutput(), "");
  EXPECT_EQ(dos.ListDirectory("C:\\"), Names{});

  dos.AddFile("C:\\FILE", "");
  FileHandle file = -1;
  ASSERT_FALSE(dos.Open("C:\\FILE", AccessMode::kRead, file).failed);
  ASSERT_FALSE(dos.GetDeviceInformation(file, info).failed);
  EXPECT_EQ(info & 0x80, 0);
}

}  // namespace
}  // namespace kestrion
