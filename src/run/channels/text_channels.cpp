#include "run/channels/text_channels.h"

#include <algorithm>
#include <optional>

#include "run/channels/channel_places.h"
#include "run/run_diagnostics.h"
#include "run/service_checks.h"
#include "system/ascii_case.h"

namespace kestrion {
namespace {

constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kEndOfText = 0x1A;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::array<std::uint8_t, 3> kByteOrderMark = {0xEF, 0xBB, 0xBF};  // UTF-8

std::optional<BuiltInDevice> BuiltInDeviceOf(std::string_view name) {
  if (name.size() < 5) return std::nullopt;
  for (std::size_t i = 0; i < kDeviceNames.size(); ++i) {
    bool same = true;
    for (std::size_t j = 0; j < 5 && same; ++j) {
      same = ToUpperAscii(name[j]) == kDeviceNames[i][j];
    }
    if (same) return static_cast<BuiltInDevice>(i);
  }
  return std::nullopt;
}

bool IsSerial(BuiltInDevice device) {
  return device >= BuiltInDevice::kSerial1 && device <= BuiltInDevice::kSerial4;
}

TextChannel* FindChannel(ChannelTable& channels, ChannelNumber number) {
  auto found = std::find_if(channels.open.begin(), channels.open.end(),
                            [number](const TextChannel& c) { return c.number == number; });
  return found == channels.open.end() ? nullptr : &*found;
}

TextChannel& InputChannel(ChannelTable& channels, ChannelNumber number, ProgramPlace place) {
  TextChannel* channel = FindChannel(channels, number);
  if (channel == nullptr) RaiseError(error_number::kChannelNotOpen, place);
  if (channel->direction != Direction::kInput || channel->kind == ChannelKind::kBuiltInDevice) {
    RaiseError(error_number::kBadFileMode, place,
               "\"" + channel->name + "\": the device gives no lines to read");
  }
  return *channel;
}


TextChannel& OutputChannel(ChannelTable& channels, ChannelNumber number, ProgramPlace place) {
  TextChannel* channel = FindChannel(channels, number);
  if (channel == nullptr) RaiseError(error_number::kChannelNotOpen, place);
  if (channel->direction != Direction::kOutput) RaiseError(error_number::kBadFileMode, place);
  return *channel;
}

// Reads the next block of a file channel; false when the file has no byte left.
bool ReadNextBlock(DosServices& dos, TextChannel& channel, ProgramPlace place) {
  std::size_t count = 0;
  DosStatus status = dos.Read(channel.handle, channel.block.data(), channel.block.size(), count);
  CheckService(dos, status, place);
  channel.block_length = std::min(count, channel.block.size());
  channel.block_position = 0;
  return channel.block_length > 0;
}

// The next unread byte of a file channel, or nothing at the end of the file.
std::optional<std::uint8_t> PeekFileByte(DosServices& dos, TextChannel& channel) {
  if (channel.block_position >= channel.block_length &&
      !ReadNextBlock(dos, channel, channel_place::kReadBlock)) {
    return std::nullopt;
  }
  return channel.block[channel.block_position];
}

void WriteBytes(DosServices& dos, const TextChannel& channel, std::string_view bytes,
                ProgramPlace place) {
  if (channel.kind == ChannelKind::kBuiltInDevice) {
    // Only the console and the screen show text; the other devices take it silently.
    if (channel.device == BuiltInDevice::kConsole || channel.device == BuiltInDevice::kScreen) {
      for (char c : bytes) dos.WriteCharacter(static_cast<std::uint8_t>(c));
    }
    return;
  }
  if (bytes.empty()) return;
  std::size_t count = 0;
  DosStatus status = dos.Write(channel.handle, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                               bytes.size(), count);
  CheckService(dos, status, place);
  if (count < bytes.size()) {
    RaiseError(channel.kind == ChannelKind::kFile ? error_number::kDiskFull
                                                  : error_number::kDeviceIoError,
               place,
               DescribeName(dos, channel.name) + ": " + std::string(channel.kind == ChannelKind::kFile
                                                                        ? "the disk is full, "
                                                                        : "the device took only ") +
                   std::to_string(count) + " of " + std::to_string(bytes.size()) +
                   " bytes written");
  }
}

// Gives the handle back after a failed open, so that no handle is left behind.
void CloseQuietly(DosServices& dos, FileHandle handle) {
  IgnoreOutcome(dos, dos.Close(handle), channel_place::kCloseQuietly);
}

// A channel on one of the built-in devices: no call reaches DOS.
TextChannel OpenBuiltInDevice(DosServices& dos, TextChannel channel, BuiltInDevice device) {
  if (IsSerial(device)) {
    RaiseError(error_number::kSerialUnavailable, channel_place::kOpenChannelDevice,
               "\"" + channel.name + "\": serial devices are not available");
  }
  bool input_device = device == BuiltInDevice::kKeyboard;
  if (input_device != (channel.direction == Direction::kInput)) {
    RaiseError(error_number::kBadFileMode, channel_place::kOpenChannelDevice,
               "\"" + channel.name + "\": the device " +
                   (input_device ? "only gives input" : "only takes output"));
  }
  // The channel's own record: memory for a channel, not a text, so any refusal is 7.
  if (ClaimMemory(dos, 0, channel_place::kOpenChannel) != MemoryAnswer::kGranted) {
    RaiseError(error_number::kOutOfMemory, channel_place::kOpenChannel);
  }
  channel.kind = ChannelKind::kBuiltInDevice;
  channel.device = device;
  return channel;
}

// The handle DOS gives for the name: opened for reading, or for writing (a new
// file when there is none); for a rewrite by replacement, a new file beside
// the old one, once the open has shown the old one writable.
void OpenHandle(DosServices& dos, TextChannel& channel, OutputWay way) {
  // The name goes to DOS as written: this host keeps the case of a name it creates.
  const std::string& name = channel.name;
  if (channel.direction == Direction::kInput) {
    CheckService(dos, dos.Open(name, AccessMode::kRead, channel.handle),
                 channel_place::kOpenChannelFile);
  } else {
    DosStatus status = dos.Open(name, AccessMode::kWrite, channel.handle);
    std::optional<ErrorNumber> failure =
        MapDosError(OutcomeOf(dos, status, channel_place::kOpenFileForOutput));
    if (failure == error_number::kFileNotFound && way == OutputWay::kByReplacement) {
      CheckService(dos, dos.CreateReplacement(name, channel.handle),
                   channel_place::kOpenChannelFile, channel_place::kCreateChannelFile);
      channel.replacement = true;
    } else if (failure == error_number::kFileNotFound) {
      CheckService(dos, dos.Create(name, channel.handle), channel_place::kOpenChannelFile,
                   channel_place::kCreateChannelFile);
    } else if (failure) {
      RaiseServiceFailure(status, *failure, channel_place::kOpenChannelFile);
    }
  }
  bool character_device =
      !channel.replacement &&
      (DeviceInformation(dos, channel.handle,
                         channel.direction == Direction::kInput
                             ? channel_place::kInputDeviceInformation
                             : channel_place::kOutputDeviceInformation) &
       device_info::kCharacterDevice);
  channel.kind = character_device ? ChannelKind::kHostDevice : ChannelKind::kFile;
  if (way == OutputWay::kByReplacement && !channel.replacement && !character_device) {
    CloseQuietly(dos, channel.handle);
    CheckService(dos, dos.CreateReplacement(name, channel.handle),
                 channel_place::kOpenChannelFile, channel_place::kCreateChannelFile);
    channel.replacement = true;
  }
}

// The first block of a file, read during the open so that its failure is the
// open's; a byte order mark that an editor put at the start is no part of a line.
void ReadFirstBlock(DosServices& dos, TextChannel& channel,
                    ProgramPlace place = channel_place::kOpenChannelFirstRead) {
  CheckService(dos, dos.SeekFromStart(channel.handle, 0), place);
  ReadNextBlock(dos, channel, place);
#ifndef KESTRION_DOS_RUNTIME
  channel.first_bytes.assign(reinterpret_cast<const char*>(channel.block.data()),
                             std::min<std::size_t>(channel.block_length, 4));
#endif
  if (channel.block_length >= kByteOrderMark.size() &&
      std::equal(kByteOrderMark.begin(), kByteOrderMark.end(), channel.block.begin())) {
    channel.block_position = kByteOrderMark.size();
  }
}

// A file written over its old bytes is cut to nothing first: a write of no
// bytes at its start.
void CutForRewrite(DosServices& dos, FileHandle handle) {
  CheckService(dos, dos.SeekFromStart(handle, 0), channel_place::kOpenChannelCut);
  std::size_t count = 0;
  CheckService(dos, dos.Write(handle, nullptr, 0, count), channel_place::kOpenChannelCut);
}

}  // namespace

bool NameReachesDos(std::string_view name) {
  return !name.empty() && name.find_first_of("*?") == std::string_view::npos &&
         !BuiltInDeviceOf(name);
}

std::uint16_t DeviceInformation(DosServices& dos, FileHandle handle, CallPlace call_place) {
  std::uint16_t info = 0;
  DosStatus status = dos.GetDeviceInformation(handle, info);
  if (OutcomeOf(dos, status, call_place).failed) info = 0;
  return info;
}


ChannelNumber LowestFreeChannel(const ChannelTable& channels) {
  ChannelNumber number = 1;
  while (std::any_of(channels.open.begin(), channels.open.end(),
                     [number](const TextChannel& c) { return c.number == number; })) {
    ++number;
  }
  return number;
}

void OpenChannel(DosServices& dos, ChannelTable& channels, std::string_view name,
                 Direction direction, ChannelNumber number, OutputWay way) {
  if (name.empty() || name.find_first_of("*?") != std::string_view::npos) {
    RaiseError(error_number::kBadFileName, channel_place::kOpenChannel,
               "\"" + std::string(name) + "\": a file name holds no * or ?");
  }
  if (FindChannel(channels, number) != nullptr) {
    RaiseError(error_number::kChannelAlreadyOpen, channel_place::kOpenChannel);
  }
  TextChannel channel;
  channel.number = number;
  channel.direction = direction;
  channel.name = std::string(name);
  if (std::optional<BuiltInDevice> device = BuiltInDeviceOf(name)) {
    channels.open.push_back(OpenBuiltInDevice(dos, channel, *device));
    return;
  }

  // The channel's record and block come from the text space before any handle exists.
  if (ClaimMemory(dos, kBlockSize,
                  direction == Direction::kInput ? channel_place::kClaimInputFileRecord
                                                 : channel_place::kClaimOutputFileRecord) !=
      MemoryAnswer::kGranted) {
    RaiseError(error_number::kOutOfMemory, channel_place::kOpenChannel);
  }
  OpenHandle(dos, channel, way);
  try {
    if (channel.replacement) {
      // A new file is empty already.
    } else if (direction == Direction::kOutput) {
      CutForRewrite(dos, channel.handle);
    } else if (channel.kind == ChannelKind::kFile) {
      ReadFirstBlock(dos, channel);
    } else {
      IgnoreOutcome(dos, dos.SetRawMode(channel.handle), channel_place::kSetRawMode);
    }
  } catch (const RaisedError&) {
    CloseQuietly(dos, channel.handle);
    throw;
  }
  channels.open.push_back(channel);
}

#ifndef KESTRION_DOS_RUNTIME
std::string_view FirstBytesOf(ChannelTable& channels, ChannelNumber number) {
  return InputChannel(channels, number, channel_place::kAtEndOfData).first_bytes;
}
#endif

bool AtEndOfData(DosServices& dos, ChannelTable& channels, ChannelNumber number) {
  TextChannel& channel = InputChannel(channels, number, channel_place::kAtEndOfData);
  if (channel.kind == ChannelKind::kHostDevice) {
    return (DeviceInformation(dos, channel.handle, channel_place::kEndOfDeviceInput) &
            device_info::kInputNotEnded) == 0;
  }
  std::optional<std::uint8_t> next = PeekFileByte(dos, channel);
  return !next || *next == kEndOfText;
}

std::string ReadLine(DosServices& dos, ChannelTable& channels, ChannelNumber number) {
  TextChannel& channel = InputChannel(channels, number, channel_place::kReadLine);
  std::string line;
  bool took_byte = false;
  auto append = [&line](std::uint8_t byte) {
    if (line.size() == kTextLimit) RaiseError(error_number::kTextTooLong, channel_place::kReadLine);
    line.push_back(static_cast<char>(byte));
  };

  // A line ends at CR, at an LF right after it, or at a lone LF, as the
  // editors of every host write them.
  if (channel.kind == ChannelKind::kHostDevice) {
    // A device is read one byte per request, so the LF of a CR LF is only seen
    // as the next line begins.
    bool after_carriage_return = channel.ended_at_carriage_return;
    channel.ended_at_carriage_return = false;
    for (;;) {
      std::uint8_t byte = 0;
      std::size_t count = 0;
      CheckService(dos, dos.Read(channel.handle, &byte, 1, count), channel_place::kReadBlock);
      if (count == 0 || byte == kEndOfText) break;
      took_byte = true;
      if (byte == kLineFeed && after_carriage_return && line.empty()) {
        after_carriage_return = false;
        continue;
      }
      if (byte == kCarriageReturn) channel.ended_at_carriage_return = true;
      if (byte == kCarriageReturn || byte == kLineFeed) break;
      append(byte);
    }
  } else {
    for (;;) {
      std::optional<std::uint8_t> byte = PeekFileByte(dos, channel);
      if (!byte || *byte == kEndOfText) break;
      ++channel.block_position;
      took_byte = true;
      if (*byte == kCarriageReturn) {
        std::optional<std::uint8_t> after = PeekFileByte(dos, channel);
        if (after == kLineFeed) ++channel.block_position;
        break;
      }
      if (*byte == kLineFeed) break;
      append(*byte);
    }
  }
  if (!took_byte) RaiseError(error_number::kInputPastEnd, channel_place::kReadLine);
  return MakeText(dos, channel_place::kReadLine, line);
}

void WriteText(DosServices& dos, ChannelTable& channels, ChannelNumber number,
               std::string_view text) {
  WriteBytes(dos, OutputChannel(channels, number, channel_place::kWriteText), text,
             channel_place::kWriteText);
}

void WriteLineEnd(DosServices& dos, ChannelTable& channels, ChannelNumber number) {
  WriteBytes(dos, OutputChannel(channels, number, channel_place::kWriteLineEnd), kLineEnd,
             channel_place::kWriteLineEnd);
}

namespace {

// Gives the channel's handle back; a replacement is put in place, or thrown away.
void Release(DosServices& dos, ChannelTable& channels, ChannelNumber number, bool keep) {
  TextChannel* found = FindChannel(channels, number);
  if (found == nullptr) return;
  TextChannel channel = *found;
  channels.open.erase(channels.open.begin() + (found - channels.open.data()));
  if (channel.kind == ChannelKind::kBuiltInDevice) return;

  if (channel.replacement) {
    DosStatus status = keep ? dos.CommitReplacement(channel.handle)
                            : dos.DiscardReplacement(channel.handle);
    CheckService(dos, status, channel_place::kCloseChannel);
    return;
  }
  DosStatus cut;
  std::optional<ErrorNumber> failure;
  if (channel.direction == Direction::kOutput) {
    std::size_t count = 0;
    cut = dos.Write(channel.handle, nullptr, 0, count);
    failure = MapDosError(OutcomeOf(dos, cut, channel_place::kCloseChannel));
  }
  // The handle is given back even when the last write failed.
  DosStatus closed = dos.Close(channel.handle);
  std::optional<ErrorNumber> close_failure =
      MapDosError(OutcomeOf(dos, closed, channel_place::kCloseChannel));
  if (failure) RaiseServiceFailure(cut, *failure, channel_place::kCloseChannel);
  if (close_failure) RaiseServiceFailure(closed, *close_failure, channel_place::kCloseChannel);
}

}  // namespace

bool LockChannelFile(DosServices& dos, ChannelTable& channels, ChannelNumber number,
                     std::string_view name, bool once) {
  TextChannel& channel = InputChannel(channels, number, channel_place::kLockChannelFile);
  if (channel.kind != ChannelKind::kFile) return true;
  bool still_named = false;
  CheckService(dos,
               once ? dos.TryLockForRun(channel.handle, name, still_named)
                    : dos.LockForRun(channel.handle, name, still_named),
               channel_place::kLockChannelFile);
#ifndef KESTRION_DOS_RUNTIME
  // The block read at the open may be of a file that the run before replaced
  // while this one waited, which a share need not show: read again under the
  // lock, from the start. DOS has no other run.
  if (still_named) ReadFirstBlock(dos, channel, channel_place::kLockChannelFile);
#endif
  return still_named;
}

#ifndef KESTRION_DOS_RUNTIME
void LockChannelName(DosServices& dos, std::string_view name, bool once) {
  // A name the open refuses first, or a built-in device, has no file to lock.
  if (!NameReachesDos(name)) return;
  CheckService(dos, dos.LockNameForRun(name, once), channel_place::kLockChannelName);
}
#endif

void CloseChannel(DosServices& dos, ChannelTable& channels, ChannelNumber number) {
  Release(dos, channels, number, true);
}

void CloseAllChannels(DosServices& dos, ChannelTable& channels) {
  try {
    while (!channels.open.empty()) Release(dos, channels, channels.open.back().number, false);
  } catch (const RaisedError&) {
    // Closing at the end reports nothing.
  }
}

}  // namespace kestrion
