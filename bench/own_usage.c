// Preloaded into kestrn by bench/rotation_bench.sh. At exit it writes to the
// file that KESTRION_BENCH_USAGE names the process's own CPU time in seconds
// (its children's not included) and how many directories it opened for
// reading, each one pass over a directory.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static unsigned long directory_passes;

DIR* opendir(const char* path) {
  static DIR* (*next)(const char*);
  if (!next) next = (DIR * (*)(const char*)) dlsym(RTLD_NEXT, "opendir");
  ++directory_passes;
  return next(path);
}

__attribute__((destructor)) static void report_usage(void) {
  const char* path = getenv("KESTRION_BENCH_USAGE");
  struct timespec cpu;
  if (!path || clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu) != 0) return;
  FILE* out = fopen(path, "w");
  if (!out) return;
  fprintf(out, "%.3f %lu\n", (double)cpu.tv_sec + (double)cpu.tv_nsec / 1e9, directory_passes);
  fclose(out);
}
