#include "system/hosted/hidden_names.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace kestrion {

std::string RandomHiddenName(std::string_view prefix, std::string_view ending) {
  static std::random_device random;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(random()));
  return std::string(prefix) + digits + std::string(ending);
}

bool IsRandomHiddenName(std::string_view name, std::string_view prefix, std::string_view ending) {
  if (name.size() != prefix.size() + 8 + ending.size() || !name.starts_with(prefix) ||
      !name.ends_with(ending)) {
    return false;
  }
  std::string_view digits = name.substr(prefix.size(), 8);
  return std::all_of(digits.begin(), digits.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
}

namespace {

constexpr std::string_view kLockFilePrefix = ".kestrn-";
constexpr std::string_view kLockFileEnding = ".lock";

}  // namespace

std::string LockFileNameOf(std::string_view file_name) {
  return std::string(kLockFilePrefix) + std::string(file_name) + std::string(kLockFileEnding);
}

std::string_view FileNameOfLockFile(std::string_view lock_file_name) {
  if (lock_file_name.size() <= kLockFilePrefix.size() + kLockFileEnding.size() ||
      !lock_file_name.starts_with(kLockFilePrefix) || !lock_file_name.ends_with(kLockFileEnding)) {
    return {};
  }
  return lock_file_name.substr(kLockFilePrefix.size(), lock_file_name.size() -
                                                           kLockFilePrefix.size() -
                                                           kLockFileEnding.size());
}

}  // namespace kestrion
