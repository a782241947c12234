// A child program for the tests: writes its argument count and each argument,
// one per line, to the file named by KESTRION_ARGV_RECORD.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* record = std::getenv("KESTRION_ARGV_RECORD");
  if (!record) return 2;
  std::FILE* out = std::fopen(record, "wb");
  if (!out) return 2;
  std::fprintf(out, "%d\n", argc);
  for (int i = 0; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
  return std::fclose(out) == 0 ? 0 : 2;
}
