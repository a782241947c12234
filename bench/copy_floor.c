/* The least a rotation of the bench's set can cost: in one process, the 255
   installed screens unlinked and the 255 files of the new set copied, each
   read whole and written to a new file, nothing else looked at.

     copy_floor DIRECTORY     (which holds the bench's SETS and NOW) */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
  char from[4096], to[4096], buffer[65536];
  int i;
  if (argc != 2) {
    fprintf(stderr, "usage: copy_floor DIRECTORY\n");
    return 2;
  }
  for (i = 0; i < 255; i++) {
    snprintf(to, sizeof to, "%s/NOW/SCREEN.%03d", argv[1], i);
    unlink(to);
  }
  for (i = 0; i < 255; i++) {
    int in, out;
    ssize_t got;
    snprintf(from, sizeof from, "%s/SETS/7.%03d", argv[1], i);
    snprintf(to, sizeof to, "%s/NOW/SCREEN.%03d", argv[1], i);
    in = open(from, O_RDONLY);
    out = open(to, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) {
      perror(in < 0 ? from : to);
      return 1;
    }
    while ((got = read(in, buffer, sizeof buffer)) > 0) {
      if (write(out, buffer, (size_t)got) != got) {
        perror(to);
        return 1;
      }
    }
    close(in);
    if (got < 0 || close(out) != 0) {
      perror(from);
      return 1;
    }
  }
  return 0;
}
