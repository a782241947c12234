// Reading and writing a handle's bytes straight through the services, for the
// tests of a back end.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "system/dos_services.h"

namespace kestrion::testing {

// Everything left to read, in small requests so that reading takes several.
inline std::string ReadAllBytes(DosServices& dos, FileHandle handle) {
  std::string bytes;
  std::uint8_t buffer[7];
  std::size_t count = 0;
  do {
    EXPECT_FALSE(dos.Read(handle, buffer, sizeof buffer, count).failed);
    bytes.append(reinterpret_cast<char*>(buffer), count);
  } while (count > 0);
  return bytes;
}

// One write request; the count the service reports.
inline std::size_t WriteHandleBytes(DosServices& dos, FileHandle handle, std::string_view bytes) {
  std::size_t count = 99;
  EXPECT_FALSE(
      dos.Write(handle, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), count)
          .failed);
  return count;
}

}  // namespace kestrion::testing
