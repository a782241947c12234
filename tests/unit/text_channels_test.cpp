#include "run/channels/text_channels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/line_end_cases.h"
#include "shared/raised_by.h"
#include "support/simulated_dos.h"

namespace kestrion {
namespace {

using testing::RaisedBy;

class Channels : public ::testing::Test {
 protected:
  SimulatedDos dos;
  ChannelTable channels;
};


TEST_F(Channels, LineEnds) {
  for (const testing::LineEndCase& c : testing::LineEndCases()) {
    SimulatedDos fresh;
    fresh.AddFile("C:\\IN.TXT", c.bytes);
    EXPECT_EQ(testing::ReadAllLines(fresh, "C:\\IN.TXT"), c.lines) << "bytes: " << c.bytes;
  }
}

TEST_F(Channels, LineLimitAndReadingPastTheEnd) {
  dos.AddFile("C:\\LIMIT.TXT", std::string(kTextLimit, 'x') + "\r\n");
  EXPECT_EQ(testing::ReadAllLines(dos, "C:\\LIMIT.TXT").at(0).size(), kTextLimit);
  dos.AddFile("C:\\LONG.TXT", std::string(kTextLimit + 1, 'x'));
  OpenChannel(dos, channels, "C:\\LONG.TXT", Direction::kInput, 3);
  EXPECT_EQ(RaisedBy([&] { ReadLine(dos, channels, 3); }), 15);

  dos.AddFile("C:\\ONE.TXT", "one\x1A" "two");
  OpenChannel(dos, channels, "C:\\ONE.TXT", Direction::kInput, 4);
  EXPECT_EQ(ReadLine(dos, channels, 4), "one");
  EXPECT_TRUE(AtEndOfData(dos, channels, 4));
  EXPECT_EQ(RaisedBy([&] { ReadLine(dos, channels, 4); }), 62);
}

TEST_F(Channels, FirstBlockIsReadDuringTheOpen) {
  dos.AddFile("C:\\IN.TXT", std::string(200, 'x'));
  std::size_t before = dos.CallCount(DosService::kRead);
  OpenChannel(dos, channels, "C:\\IN.TXT", Direction::kInput, 2);
  EXPECT_EQ(dos.CallCount(DosService::kRead), before + 1);
  EXPECT_EQ(dos.Calls().back(), (DosCall{DosService::kRead, "#5 128"}));
}

TEST_F(Channels, BuiltInDeviceNames) {
  struct Case {
    std::string name;
    Direction direction;
    ErrorNumber expected;
  } cases[] = {
      {"cons:", Direction::kOutput, 0},  {"Cons:XYZ", Direction::kOutput, 0},
      {"CONS:", Direction::kInput, 54},  {"kybd:", Direction::kInput, 0},
      {"KYBD:", Direction::kOutput, 54}, {"nUlL:", Direction::kOutput, 0},
      {"NULL:", Direction::kInput, 54},  {"scrn:", Direction::kInput, 54},
      {"lpt2:", Direction::kInput, 54},  {"Com1:", Direction::kInput, 244},
      {"COM4:", Direction::kOutput, 244}, {"", Direction::kInput, 64},
      {"A?.CFG", Direction::kInput, 64}, {"*", Direction::kOutput, 64},
  };
  for (const Case& c : cases) {
    ChannelTable table;
    EXPECT_EQ(RaisedBy([&] { OpenChannel(dos, table, c.name, c.direction, 1); }), c.expected)
        << c.name;
  }
  EXPECT_EQ(dos.CallCount(DosService::kOpen), 0u) << "no device name reaches DOS";
}

TEST_F(Channels, ChannelRules) {
  OpenChannel(dos, channels, "cons:", Direction::kOutput, 1);
  OpenChannel(dos, channels, "kybd:", Direction::kInput, 2);
  EXPECT_EQ(LowestFreeChannel(channels), 3);
  EXPECT_EQ(RaisedBy([&] { OpenChannel(dos, channels, "cons:", Direction::kOutput, 1); }), 55);
  EXPECT_EQ(RaisedBy([&] { AtEndOfData(dos, channels, 2); }), 54);
  EXPECT_EQ(RaisedBy([&] { AtEndOfData(dos, channels, 1); }), 54);
  EXPECT_EQ(RaisedBy([&] { ReadLine(dos, channels, 1); }), 54);
  EXPECT_EQ(RaisedBy([&] { WriteText(dos, channels, 2, "x"); }), 54);
  EXPECT_EQ(RaisedBy([&] { WriteLineEnd(dos, channels, 2); }), 54);
  EXPECT_EQ(RaisedBy([&] { WriteText(dos, channels, 7, "x"); }), 52);
  EXPECT_EQ(RaisedBy([&] { ReadLine(dos, channels, 7); }), 52);
  EXPECT_EQ(RaisedBy([&] { AtEndOfData(dos, channels, 7); }), 52);
  EXPECT_EQ(RaisedBy([&] { CloseChannel(dos, channels, 7); }), 0);
  CloseChannel(dos, channels, 1);
  EXPECT_EQ(LowestFreeChannel(channels), 1);
}

TEST_F(Channels, ConsoleBytesGoOneByOne) {
  OpenChannel(dos, channels, "CONS:", Direction::kOutput, 1);
  WriteText(dos, channels, 1, std::string("a\0\xff", 3));
  WriteLineEnd(dos, channels, 1);
  WriteText(dos, channels, 1, "");
  EXPECT_EQ(dos.ConsoleOutput(), std::string("a\0\xff\r\n", 5));
  EXPECT_EQ(dos.CallCount(), 1u) << "only the channel's record; the console makes no counted call";
}

TEST_F(Channels, WritingAFile) {
  dos.AddFile("C:\\OUT.TXT", "old contents that are longer");
  OpenChannel(dos, channels, "c:\\out.txt", Direction::kOutput, 2);
  EXPECT_EQ(dos.FileBytes("C:\\OUT.TXT"), "") << "cut at the open";
  WriteText(dos, channels, 2, "");
  WriteText(dos, channels, 2, "abc");
  WriteLineEnd(dos, channels, 2);
  EXPECT_EQ(dos.FileBytes("C:\\OUT.TXT"), "abc\r\n") << "nothing held back";
  CloseChannel(dos, channels, 2);
  EXPECT_EQ(dos.FileBytes("C:\\OUT.TXT"), "abc\r\n");
  EXPECT_EQ(dos.OpenHandleCount(), 0u);

  OpenChannel(dos, channels, "C:\\NEW.TXT", Direction::kOutput, 2);
  EXPECT_EQ(dos.FileBytes("C:\\NEW.TXT"), "");
}

TEST_F(Channels, ShortWrites) {
  dos.AddFile("C:\\OUT.TXT", "");
  OpenChannel(dos, channels, "C:\\OUT.TXT", Direction::kOutput, 2);
  dos.PlanFault(DosService::kWrite, dos.CallCount(DosService::kWrite) + 1, DosFault::ShortWrite(2));
  EXPECT_EQ(RaisedBy([&] { WriteText(dos, channels, 2, "abcd"); }), 61);
  EXPECT_EQ(dos.FileBytes("C:\\OUT.TXT"), "ab");

  OpenChannel(dos, channels, "C:\\CON", Direction::kOutput, 3);
  dos.PlanFault(DosService::kWrite, dos.CallCount(DosService::kWrite) + 1, DosFault::ShortWrite(1));
  EXPECT_EQ(RaisedBy([&] { WriteLineEnd(dos, channels, 3); }), 57);

  // A disk that fills takes what still fits.
  SimulatedDos small;
  ChannelTable table;
  small.SetDiskCapacity('C', 5);
  OpenChannel(small, table, "C:\\FULL.TXT", Direction::kOutput, 2);
  WriteText(small, table, 2, "abc");
  EXPECT_EQ(RaisedBy([&] { WriteText(small, table, 2, "defg"); }), 61);
  EXPECT_EQ(small.FileBytes("C:\\FULL.TXT"), "abcde");
}

TEST_F(Channels, CharacterDeviceInput) {
  dos.SetConsoleInput("one\r\ntwo\nthree\r\n\nfour\r");
  OpenChannel(dos, channels, "con", Direction::kInput, 2);
  EXPECT_FALSE(AtEndOfData(dos, channels, 2));
  // Read a byte at a time, an LF is seen only as the next line begins: right
  // after a CR it belongs to that CR's line end, anywhere else it ends a line.
  EXPECT_EQ(ReadLine(dos, channels, 2), "one");
  EXPECT_EQ(ReadLine(dos, channels, 2), "two");
  EXPECT_EQ(ReadLine(dos, channels, 2), "three");
  EXPECT_EQ(ReadLine(dos, channels, 2), "");
  EXPECT_EQ(ReadLine(dos, channels, 2), "four");
  EXPECT_TRUE(AtEndOfData(dos, channels, 2));
  EXPECT_EQ(dos.CallCount(DosService::kSetRawMode), 1u);
}

TEST_F(Channels, OpenFailuresByMappedNumber) {
  dos.AddFile("C:\\RO.TXT", "x", 0x01);
  dos.AddDirectory("C:\\DIR");
  struct Case {
    std::string name;
    Direction direction;
    ErrorNumber expected;
  } cases[] = {
      {"C:\\MISSING.TXT", Direction::kInput, 53},  {"C:\\NODIR\\X.TXT", Direction::kInput, 76},
      {"C:\\NODIR\\X.TXT", Direction::kOutput, 76}, {"Q:\\X.TXT", Direction::kInput, 68},
      {"C:\\RO.TXT", Direction::kOutput, 75},      {"C:\\RO.TXT", Direction::kInput, 0},
  };
  for (const Case& c : cases) {
    ChannelTable table;
    EXPECT_EQ(RaisedBy([&] { OpenChannel(dos, table, c.name, c.direction, 2); }), c.expected)
        << c.name;
    CloseAllChannels(dos, table);
  }
  EXPECT_EQ(dos.OpenHandleCount(), 0u);
}

// Memory for a channel is not a text: every refusal is 7, for a built-in device
// as for a file, and no handle is taken.
TEST_F(Channels, NoMemoryForTheChannelIsSeven) {
  dos.AddFile("C:\\IN.TXT", "x");
  for (DosFault refusal : {DosFault::NoMemory(), DosFault::NoRoom()}) {
    for (std::string_view name : {"cons:", "C:\\IN.TXT"}) {
      dos.PlanFault(DosService::kClaimTextMemory, dos.CallCount(DosService::kClaimTextMemory) + 1,
                    refusal);
      Direction direction = name == "cons:" ? Direction::kOutput : Direction::kInput;
      EXPECT_EQ(RaisedBy([&] { OpenChannel(dos, channels, name, direction, 2); }), 7) << name;
      EXPECT_TRUE(channels.open.empty());
    }
  }
  EXPECT_EQ(dos.CallCount(DosService::kOpen), 0u);
}

TEST_F(Channels, FailedFirstReadFailsTheOpenAndGivesTheHandleBack) {
  dos.AddFile("C:\\IN.TXT", "x");
  dos.PlanFault(DosService::kRead, 1, DosFault::Critical(critical_code::kDriveNotReady));
  EXPECT_EQ(RaisedBy([&] { OpenChannel(dos, channels, "C:\\IN.TXT", Direction::kInput, 2); }), 71);
  EXPECT_TRUE(channels.open.empty());
  EXPECT_EQ(dos.OpenHandleCount(), 0u);
}

TEST_F(Channels, DosTwoAndDosThreeReporting) {
  dos.AddFile("C:\\IN.TXT", "x");
  for (int major : {2, 3}) {
    dos.SetVersion(major, 0);
    dos.PlanFault(DosService::kOpen, dos.CallCount(DosService::kOpen) + 1,
                  DosFault::Error(dos_code::kSharingViolation, dos_code::kAccessDenied));
    EXPECT_EQ(RaisedBy([&] { OpenChannel(dos, channels, "C:\\IN.TXT", Direction::kInput, 2); }),
              major == 2 ? 75 : 70);
  }
  dos.SetVersion(2, 0);
  dos.PlanFault(DosService::kOpen, dos.CallCount(DosService::kOpen) + 1, DosFault::Error(0x1F));
  EXPECT_EQ(RaisedBy([&] { OpenChannel(dos, channels, "C:\\IN.TXT", Direction::kInput, 2); }), 70)
      << "DOS 2 codes from 13h up map as 13h";
}

TEST_F(Channels, CloseAllClosesNewestFirstAndStopsAtAFailure) {
  dos.AddFile("C:\\A.TXT", "a");
  dos.AddFile("C:\\B.TXT", "b");
  OpenChannel(dos, channels, "cons:", Direction::kOutput, 1);
  OpenChannel(dos, channels, "C:\\A.TXT", Direction::kInput, 2);
  OpenChannel(dos, channels, "C:\\B.TXT", Direction::kOutput, 3);
  std::size_t first_close = dos.CallCount(DosService::kClose) + 1;
  dos.PlanFault(DosService::kClose, first_close, DosFault::Error(dos_code::kInvalidHandle));
  CloseAllChannels(dos, channels);
  EXPECT_EQ(channels.open.size(), 2u) << "the failed close of channel 3 stops the closing";
  EXPECT_EQ(channels.open.back().number, 2);
  CloseAllChannels(dos, channels);
  EXPECT_TRUE(channels.open.empty());
}

}  // namespace
}  // namespace kestrion
