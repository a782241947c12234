// The line-end cases every back end must read alike, and a reader that goes
// through the text channels as the configuration file is read.
#pragma once

#include <string>
#include <vector>

#include "run/channels/text_channels.h"
#include "system/dos_services.h"

namespace kestrion::testing {

struct LineEndCase {
  std::string bytes;
  std::vector<std::string> lines;
};

inline std::vector<LineEndCase> LineEndCases() {
  return {
      {"A\rB\rC\r", {"A", "B", "C"}},
      {"A\nB\nC\n", {"A", "B", "C"}},
      {"A\r\nB\nC", {"A", "B", "C"}},
      {"A\n\rB", {"A", "", "B"}},
      {"A\r\r\nB", {"A", "", "B"}},
      {"A\r\n\nB", {"A", "", "B"}},
      {"\n\n", {"", ""}},
      // A UTF-8 byte order mark is skipped at the start of the file only.
      {"\xEF\xBB\xBF" "A\nB\n", {"A", "B"}},
      {"\xEF\xBB\xBF", {}},
      {"A\r\n\xEF\xBB\xBF" "B", {"A", "\xEF\xBB\xBF" "B"}},
      {"\xEF\xBB" "A", {"\xEF\xBB" "A"}},
      {"A\r\nB\x1A" "C\r\nD\r\n", {"A", "B"}},
      {"AB\x1A" "CD\r\n", {"AB"}},
      {"\x1A" "A", {}},
      {"A\r\nlast", {"A", "last"}},
      {"", {}},
      {"\r\n", {""}},
      // A CR that ends the first 128-byte block, its LF at the start of the next.
      {std::string(127, 'a') + "\r\nb", {std::string(127, 'a'), "b"}},
      {std::string(300, 'x') + "\r\n" + std::string(128, 'y'),
       {std::string(300, 'x'), std::string(128, 'y')}},
      {std::string(1, '\0') + "\xff\r\n", {std::string(1, '\0') + "\xff"}},
  };
}

// Every line of the file until the data ends, read through a channel.
inline std::vector<std::string> ReadAllLines(DosServices& dos, const std::string& path) {
  ChannelTable channels;
  OpenChannel(dos, channels, path, Direction::kInput, 2);
  std::vector<std::string> lines;
  while (!AtEndOfData(dos, channels, 2)) lines.push_back(ReadLine(dos, channels, 2));
  CloseChannel(dos, channels, 2);
  return lines;
}

}  // namespace kestrion::testing
