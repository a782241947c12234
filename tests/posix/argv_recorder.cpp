// A child program for the tests: writes its argument count, each argument and
// then each environment entry, one per line, to the file named by
// KESTRION_ARGV_RECORD.
#include <cstdio>
#include <cstdlib>

extern char** environ;

int main(int argc, char** argv) {
  const char* record = std::getenv("KESTRION_ARGV_RECORD");
  if (!record) return 2;
  std::FILE* out = std::fopen(record, "wb");
  if (!out) return 2;
  std::fprintf(out, "%d\n", argc);
  for (int i = 0; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
  std::fprintf(out, "--\n");
  for (char** entry = environ; *entry; ++entry) std::fprintf(out, "%s\n", *entry);
  return std::fclose(out) == 0 ? 3 : 2;
}
