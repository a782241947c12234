// A child program for the tests: copies the lines of /proc/self/status that
// give its blocked and ignored signals to the file named by
// KESTRION_SIGNAL_RECORD, as it found them when it started.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main() {
  const char* record = std::getenv("KESTRION_SIGNAL_RECORD");
  if (!record) return 2;
  std::FILE* status = std::fopen("/proc/self/status", "r");
  std::FILE* out = std::fopen(record, "wb");
  if (!status || !out) return 2;
  char line[256];
  while (std::fgets(line, sizeof line, status)) {
    if (std::strncmp(line, "SigBlk:", 7) == 0 || std::strncmp(line, "SigIgn:", 7) == 0) {
      std::fputs(line, out);
    }
  }
  std::fclose(status);
  return std::fclose(out) == 0 ? 0 : 2;
}
