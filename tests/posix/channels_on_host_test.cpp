// The text channels over the host back end, on real files and devices.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "run/channels/text_channels.h"
#include "shared/line_end_cases.h"
#include "shared/raised_by.h"
#include "support/host_devices.h"
#include "support/posix_test_services.h"

namespace kestrion {
namespace {

using testing::MakeTestServices;
using testing::RaisedBy;
using testing::SmallDisk;
using testing::ScratchDirectory;

TEST(ChannelsOnHost, LineEndsOnRealFiles) {
  ScratchDirectory dir;
  std::unique_ptr<DosServices> dos = MakeTestServices({"KESTRION_DRIVE_C=" + dir.path()});
  for (const testing::LineEndCase& c : testing::LineEndCases()) {
    dir.WriteFile("in.txt", c.bytes);
    EXPECT_EQ(testing::ReadAllLines(*dos, "C:\\IN.TXT"), c.lines) << "bytes: " << c.bytes;
  }
}

TEST(ChannelsOnHost, ShortWritesOnAFullDiskAndAFullDevice) {
  SmallDisk disk("size=8k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  std::unique_ptr<DosServices> dos = MakeTestServices({"KESTRION_DRIVE_D=" + disk.path()});
  ChannelTable channels;
  OpenChannel(*dos, channels, "D:\\FULL.TXT", Direction::kOutput, 2);
  const std::string block(4096, 'x');
  ErrorNumber raised = 0;
  for (int i = 0; i < 8 && raised == 0; ++i) {
    raised = RaisedBy([&] { WriteText(*dos, channels, 2, block); });
  }
  EXPECT_EQ(raised, 61);
  CloseAllChannels(*dos, channels);

  OpenChannel(*dos, channels, "/dev/full", Direction::kOutput, 3);
  EXPECT_EQ(RaisedBy([&] { WriteLineEnd(*dos, channels, 3); }), 57);
}

TEST(ChannelsOnHost, ReadOnlyFileIsRefusedForWritingAndKeepsItsBytes) {
  ScratchDirectory dir;
  std::unique_ptr<DosServices> dos = MakeTestServices({"KESTRION_DRIVE_C=" + dir.path()});
  dir.WriteFile("ro.cfg", "kept\r\n");
  dir.SetDosAttributes("ro.cfg", 0x21);
  ChannelTable channels;
  EXPECT_EQ(RaisedBy([&] { OpenChannel(*dos, channels, "C:\\RO.CFG", Direction::kOutput, 2); }),
            75);
  EXPECT_EQ(dir.ReadFile("ro.cfg"), "kept\r\n");
  EXPECT_EQ(testing::ReadAllLines(*dos, "c:/ro.cfg"), std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace kestrion
