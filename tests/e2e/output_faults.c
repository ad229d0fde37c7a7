/* Test helper for the end-to-end table, preloaded (LD_PRELOAD) into the native converter, or
 * into Wine: the faults that a network or user-space file system gives, on one file only.
 *
 *   OUTPUT_FAULTS_CLOSE_FAILS=PATH  close() of a descriptor of PATH closes it, then reports EIO,
 *                                   as a write-back refused at the close does.
 *   OUTPUT_FAULTS_SLOW_WRITE=PATH   every write() to PATH first waits a random time of up to
 *   OUTPUT_FAULTS_SLOW_MS=N         N milliseconds, as a slow server makes it, so that runs
 *                                   started at once open and write in mixed order.
 *
 * PATH is absolute and resolved, as /proc/self/fd shows it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int names_file(int fd, const char* variable) {
  const char* wanted = getenv(variable);
  if (!wanted || !*wanted) return 0;
  char link[64], path[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = '\0';
  return strcmp(path, wanted) == 0;
}

static void wait_a_while(void) {
  const char* ms = getenv("OUTPUT_FAULTS_SLOW_MS");
  const long most = ms ? atol(ms) : 0;
  if (most <= 0) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  unsigned long r = (unsigned long)now.tv_nsec ^ ((unsigned long)getpid() * 2654435761ul);
  r ^= r >> 13;
  const long wait_us = (long)(r % (unsigned long)(most * 1000 + 1));
  struct timespec t = {wait_us / 1000000, (wait_us % 1000000) * 1000};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

ssize_t write(int fd, const void* buf, size_t n) {
  static ssize_t (*real_write)(int, const void*, size_t);
  if (!real_write) *(void**)&real_write = dlsym(RTLD_NEXT, "write");
  if (names_file(fd, "OUTPUT_FAULTS_SLOW_WRITE")) {
    const int saved = errno;
    wait_a_while();
    errno = saved;
  }
  return real_write(fd, buf, n);
}

int close(int fd) {
  static int (*real_close)(int);
  if (!real_close) *(void**)&real_close = dlsym(RTLD_NEXT, "close");
  const int saved = errno;
  const int fails = names_file(fd, "OUTPUT_FAULTS_CLOSE_FAILS");
  errno = saved;
  const int r = real_close(fd);
  if (r == 0 && fails) {
    errno = EIO;
    return -1;
  }
  return r;
}
