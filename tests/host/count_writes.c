/* Preloaded into a program (LD_PRELOAD): counts its write() calls to
   standard output and, at exit, writes the count to the file that
   COUNT_WRITES_TO names. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static unsigned long writes_to_stdout;

ssize_t write(int fd, const void *bytes, size_t size) {
  static ssize_t (*real_write)(int, const void *, size_t);
  if (real_write == 0)
    real_write = (ssize_t(*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
  if (fd == 1) ++writes_to_stdout;
  return real_write(fd, bytes, size);
}

__attribute__((destructor)) static void report(void) {
  const char *path = getenv("COUNT_WRITES_TO");
  FILE *f = path ? fopen(path, "w") : 0;
  if (f == 0) return;
  fprintf(f, "%lu\n", writes_to_stdout);
  fclose(f);
}
