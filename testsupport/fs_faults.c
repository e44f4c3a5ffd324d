/* File-system faults that tests cannot make with modes or links, for programs run by the
 * tests and by bench/hostile_index.sh: loaded with LD_PRELOAD, it fails chosen calls
 * with EIO as a failing disk does. Nothing else changes; unset, it does nothing.
 *
 *   QM_FAULT_READDIR=<folder>    reading that folder's listing fails after its first
 *                                QM_FAULT_READDIR_AFTER entries (default 2)
 *   QM_FAULT_LSTAT=<path>        lstat of that path fails
 *
 * Paths are compared as given to opendir/lstat, a trailing "/" aside. Built without the
 * sanitizers, so that it loads into any program. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#define SLOTS 64

static DIR* failing[SLOTS];
static int seen[SLOTS];

static int same_path(const char* path, const char* wanted) {
  if (!path || !wanted || !*wanted) return 0;
  size_t a = strlen(path), b = strlen(wanted);
  while (a > 1 && path[a - 1] == '/') --a;
  while (b > 1 && wanted[b - 1] == '/') --b;
  return a == b && memcmp(path, wanted, a) == 0;
}

static int slot_of(DIR* d) {
  for (int i = 0; i < SLOTS; ++i)
    if (failing[i] == d) return i;
  return -1;
}

DIR* opendir(const char* path) {
  static DIR* (*real)(const char*);
  if (!real) real = (DIR * (*)(const char*)) dlsym(RTLD_NEXT, "opendir");
  DIR* d = real(path);
  if (d && same_path(path, getenv("QM_FAULT_READDIR"))) {
    int i = slot_of(NULL);
    if (i >= 0) {
      failing[i] = d;
      seen[i] = 0;
    }
  }
  return d;
}

int closedir(DIR* d) {
  static int (*real)(DIR*);
  if (!real) real = (int (*)(DIR*))dlsym(RTLD_NEXT, "closedir");
  int i = slot_of(d);
  if (i >= 0) failing[i] = NULL;
  return real(d);
}

/* Whether this read of the folder is one that fails. */
static int read_fails(DIR* d) {
  int i = slot_of(d);
  if (i < 0) return 0;
  const char* after = getenv("QM_FAULT_READDIR_AFTER");
  int limit = after && *after ? atoi(after) : 2;
  if (seen[i] < limit) {
    ++seen[i];
    return 0;
  }
  errno = EIO;
  return 1;
}

struct dirent* readdir(DIR* d) {
  static struct dirent* (*real)(DIR*);
  if (!real) real = (struct dirent * (*)(DIR*)) dlsym(RTLD_NEXT, "readdir");
  return read_fails(d) ? NULL : real(d);
}

struct dirent64* readdir64(DIR* d) {
  static struct dirent64* (*real)(DIR*);
  if (!real) real = (struct dirent64 * (*)(DIR*)) dlsym(RTLD_NEXT, "readdir64");
  return read_fails(d) ? NULL : real(d);
}

int lstat(const char* path, struct stat* st) {
  static int (*real)(const char*, struct stat*);
  if (!real) real = (int (*)(const char*, struct stat*))dlsym(RTLD_NEXT, "lstat");
  if (same_path(path, getenv("QM_FAULT_LSTAT"))) {
    errno = EIO;
    return -1;
  }
  return real(path, st);
}

int lstat64(const char* path, struct stat64* st) {
  static int (*real)(const char*, struct stat64*);
  if (!real) real = (int (*)(const char*, struct stat64*))dlsym(RTLD_NEXT, "lstat64");
  if (same_path(path, getenv("QM_FAULT_LSTAT"))) {
    errno = EIO;
    return -1;
  }
  return real(path, st);
}
