/* Test helper for the end-to-end table, preloaded (LD_PRELOAD) into the native converter, or
 * into Wine, where a converter's file writes and closes are these calls too.
 *
 *   OUTPUT_FAULTS_CLOSE_FAILS=PATH  close() of a descriptor of PATH closes it, then reports EIO,
 *                                   as a write-back refused at the close does.
 *   OUTPUT_FAULTS_SHUFFLE=PATH      for runs at once on one output PATH: the first write() to
 *   OUTPUT_FAULTS_BARRIER=FILE      it waits until OUTPUT_FAULTS_PARTIES processes have come to
 *   OUTPUT_FAULTS_PARTIES=N         theirs (each adds a byte to FILE), so that all have opened
 *                                   PATH; then, after a random 0-20 ms, each in turn writes, from
 *                                   its write to its close, so the order of the writes is random
 *                                   and no write lands inside another's.
 *
 * PATH is absolute and resolved, as /proc/self/fd shows it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static ssize_t (*real_write)(int, const void*, size_t);
static int (*real_close)(int);

static void find_real_calls(void) {
  if (!real_write) *(void**)&real_write = dlsym(RTLD_NEXT, "write");
  if (!real_close) *(void**)&real_close = dlsym(RTLD_NEXT, "close");
}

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

static void sleep_us(long us) {
  struct timespec t = {us / 1000000, (us % 1000000) * 1000};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

/* Gives up after 20 s, so a run that never gets to its write holds nobody for good. */
static void wait_for_all(void) {
  const char* barrier = getenv("OUTPUT_FAULTS_BARRIER");
  const char* parties = getenv("OUTPUT_FAULTS_PARTIES");
  if (!barrier || !parties) return;
  const int fd = open(barrier, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  real_write(fd, "+", 1);
  real_close(fd);
  struct stat st;
  for (long waited = 0; waited < 20000000; waited += 1000) {
    if (stat(barrier, &st) == 0 && st.st_size >= atol(parties)) return;
    sleep_us(1000);
  }
}

static long random_us(long most) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  unsigned long r = (unsigned long)now.tv_nsec ^ ((unsigned long)getpid() * 2654435761ul);
  r ^= r >> 13;
  return (long)(r % (unsigned long)(most + 1));
}

static int arrived = 0;
static int turn_fd = -1; /* holds the turn (an flock of PATH) from the write to the close */

static void take_turn(void) {
  if (turn_fd >= 0) return;
  if (!arrived) {
    arrived = 1;
    wait_for_all();
  }
  sleep_us(random_us(20000));
  turn_fd = open(getenv("OUTPUT_FAULTS_SHUFFLE"), O_RDONLY | O_CLOEXEC);
  if (turn_fd >= 0)
    while (flock(turn_fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

ssize_t write(int fd, const void* buf, size_t n) {
  find_real_calls();
  if (names_file(fd, "OUTPUT_FAULTS_SHUFFLE")) {
    const int saved = errno;
    take_turn();
    errno = saved;
  }
  return real_write(fd, buf, n);
}

int close(int fd) {
  find_real_calls();
  const int saved = errno;
  const int fails = names_file(fd, "OUTPUT_FAULTS_CLOSE_FAILS");
  const int ends_turn = turn_fd >= 0 && fd != turn_fd && names_file(fd, "OUTPUT_FAULTS_SHUFFLE");
  errno = saved;
  const int r = real_close(fd);
  const int close_errno = errno;
  if (ends_turn) {
    real_close(turn_fd);
    turn_fd = -1;
  }
  errno = close_errno;
  if (r == 0 && fails) {
    errno = EIO;
    return -1;
  }
  return r;
}
