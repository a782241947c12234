// Numbered text channels: the console, the built-in devices, and files or
// devices opened through DOS. Every byte of text the program reads or writes
// passes through one of them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "run/call_place.h"
#include "run/text/text.h"
#include "system/dos_services.h"

namespace kestrion {

using ChannelNumber = int;

enum class Direction { kInput, kOutput };

// How an output channel writes a disk file: over its old bytes, cut to nothing
// first; or into a new file that takes the old one's place only when the channel
// is closed by CloseChannel, so the old content stays whole until then.
enum class OutputWay { kInPlace, kByReplacement };

enum class ChannelKind { kFile, kHostDevice, kBuiltInDevice };

// The built-in device names, in this order; a name is one of them when its first
// five characters, letters taken in capitals, equal it.
inline constexpr std::array<std::string_view, 11> kDeviceNames = {
    "NULL:", "KYBD:", "SCRN:", "CONS:", "LPT1:", "LPT2:",
    "LPT3:", "COM1:", "COM2:", "COM3:", "COM4:"};

enum class BuiltInDevice { kNull, kKeyboard, kScreen, kConsole, kPrinter1, kPrinter2, kPrinter3,
                           kSerial1, kSerial2, kSerial3, kSerial4 };

inline constexpr std::size_t kBlockSize = 128;

struct TextChannel {
  ChannelNumber number = 0;
  Direction direction = Direction::kInput;
  ChannelKind kind = ChannelKind::kFile;
  BuiltInDevice device = BuiltInDevice::kNull;  // for a built-in device
  std::string name;                             // as it was opened, for diagnostics
  FileHandle handle = -1;                       // for a file or a host device
  bool replacement = false;                     // a file written by replacement
  bool ended_at_carriage_return = false;        // a device's last line, so an LF may follow
  std::array<std::uint8_t, kBlockSize> block{};  // the block last read from a file
  std::size_t block_length = 0;
  std::size_t block_position = 0;
#ifndef KESTRION_DOS_RUNTIME
  std::string first_bytes;  // a file's first bytes as it holds them, its mark included
#endif
};

// The open channels, in the order they were opened.
struct ChannelTable {
  std::vector<TextChannel> open;
};

ChannelNumber LowestFreeChannel(const ChannelTable& channels);

void OpenChannel(DosServices& dos, ChannelTable& channels, std::string_view name,
                 Direction direction, ChannelNumber number,
                 OutputWay way = OutputWay::kInPlace);
// Takes the run's lock on the file an input channel reads, waiting for another
// run's, or trying it once; false when the name no longer names that file (it
// was replaced while the lock was waited for). Channels on devices take no lock.
bool LockChannelFile(DosServices& dos, ChannelTable& channels, ChannelNumber number,
                     std::string_view name, bool once = false);
#ifndef KESTRION_DOS_RUNTIME
// Takes the run's lock by the name of a file before a channel is opened on it,
// where the host keeps the lock beside the file (LockChannelFile then finds it
// held), so that no run holds the file open while it waits for another's.
void LockChannelName(DosServices& dos, std::string_view name, bool once = false);
// The first bytes of an input channel's file as the file holds them (enough
// for any mark a text file begins with), read at its open; none for a device.
std::string_view FirstBytesOf(ChannelTable& channels, ChannelNumber number);
#endif
bool AtEndOfData(DosServices& dos, ChannelTable& channels, ChannelNumber number);
// The device information word of an open handle (44h/00h); a refusal is taken
// for a file, since the answer decides only how the handle is treated.
std::uint16_t DeviceInformation(DosServices& dos, FileHandle handle, CallPlace call_place);

// Whether opening a channel of the name asks DOS at all: not for a name the
// open refuses first (empty, or with a wildcard) or a built-in device.
bool NameReachesDos(std::string_view name);
std::string ReadLine(DosServices& dos, ChannelTable& channels, ChannelNumber number);
void WriteText(DosServices& dos, ChannelTable& channels, ChannelNumber number,
               std::string_view text);
void WriteLineEnd(DosServices& dos, ChannelTable& channels, ChannelNumber number);
// A channel written by replacement puts its file in place here.
void CloseChannel(DosServices& dos, ChannelTable& channels, ChannelNumber number);
// Closes every channel, the most recently opened first; stops quietly at the
// first failure. A replacement still open is thrown away: the run did not get
// as far as closing it.
void CloseAllChannels(DosServices& dos, ChannelTable& channels);

}  // namespace kestrion
