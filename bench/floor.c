// SPDX-License-Identifier: MIT
/* The floor for converting many small files: only the work no converter of
 * this kind can avoid, per file: open, read and close the input; write an
 * unnamed file beside it with the input's bytes; name it and rename it over
 * the output. An output that replaces an existing file is flushed to disk
 * on its own before it is renamed, and the directory is flushed at the end,
 * as morvane-convert does (which flushes only its own files, never a whole
 * file system). One thread. With --sync every output is flushed before it
 * is named, as morvane-convert --sync does (the durable floor).
 * Usage: floor [--sync] (in the directory of the ".aqi" files) */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kBatch = 64 };

static void die(const char* what) {
  perror(what);
  exit(2);
}

struct pending {
  int fd;
  char target[256];
};

static int sync_all = 0;

static void commit(struct pending* batch, int count) {
  struct stat status;
  for (int i = 0; i < count; ++i) {
    if ((sync_all || lstat(batch[i].target, &status) == 0) && fdatasync(batch[i].fd) != 0) die("fdatasync");
    char path[64], name[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", batch[i].fd);
    snprintf(name, sizeof name, ".floor.%d", i);
    if (linkat(AT_FDCWD, path, AT_FDCWD, name, AT_SYMLINK_FOLLOW) != 0) die("linkat");
    if (close(batch[i].fd) != 0) die("close");
    if (rename(name, batch[i].target) != 0) die("rename");
  }
}

int main(int argc, char** argv) {
  sync_all = argc > 1 && strcmp(argv[1], "--sync") == 0;
  static char buffer[1 << 20];
  static struct pending batch[kBatch];
  int batched = 0;
  DIR* dir = opendir(".");
  if (dir == NULL) die("opendir");
  for (struct dirent* entry; (entry = readdir(dir)) != NULL;) {
    const size_t length = strlen(entry->d_name);
    if (length < 4 || strcasecmp(entry->d_name + length - 4, ".aqi") != 0) continue;
    const int in = open(entry->d_name, O_RDONLY | O_CLOEXEC);
    if (in < 0) die("open");
    const int out = open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (out < 0) die("open O_TMPFILE");
    for (ssize_t got; (got = read(in, buffer, sizeof buffer)) != 0;) {
      if (got < 0) die("read");
      if (write(out, buffer, (size_t)got) != got) die("write");
    }
    if (close(in) != 0) die("close");
    batch[batched].fd = out;
    snprintf(batch[batched].target, sizeof batch[batched].target, "%.*s.txt", (int)(length - 4), entry->d_name);
    if (++batched == kBatch) {
      commit(batch, batched);
      batched = 0;
    }
  }
  if (batched > 0) commit(batch, batched);
  closedir(dir);
  const int self = open(".", O_RDONLY | O_DIRECTORY);
  if (self < 0 || fsync(self) != 0) die("fsync");
  return 0;
}
