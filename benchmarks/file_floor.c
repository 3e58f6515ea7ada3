/* file_floor: the floor of a workload, the same file work done plainly in C
 * in one process (benchmarks/run). Each step is a word and its operands:
 *
 *   read PATH                 reads the whole file (under a read lock)
 *   copy PATH                 the same, writing what it reads into an unnamed
 *                             temporary file (in TMPDIR, else /tmp); the file
 *                             is let go, then the copy read whole: a private
 *                             copy of a file that other nodes go on changing
 *   record PATH OFFSET SIZE   reads SIZE bytes at OFFSET (under a read lock)
 *   update PATH OFFSET SIZE   reads SIZE bytes at OFFSET and writes them back
 *                             (under a write lock)
 *   pushed-update PATH OFFSET SIZE
 *                             the same, the file pushed to the disk before it
 *                             is closed
 *   new PATH SIZE             creates the file empty and writes SIZE bytes
 *   pushed PATH SIZE          the same, pushed to the disk: a journal
 *   replace PATH SIZE         writes SIZE bytes to a temporary file beside
 *                             PATH and renames it over PATH
 *   durable PATH SIZE         the same, pushed to the disk: every such file
 *                             is written first (its write-back started as it
 *                             is complete), then all are pushed, then all are
 *                             renamed, then each folder is pushed once
 *   delete PATH               opens the file under a write lock and deletes it
 *   rename PATH NEW           renames the file to NEW
 *
 * Every open file is locked as the programs lock it (whole-file OFD locks).
 * Exits 0 when every step worked, 2 (with the reason) at the first that did not.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kBlock = 65536, kMaxDurable = 4096 };

static char block[kBlock];

static void fail(const char* what, const char* path) {
  fprintf(stderr, "file_floor: %s %s: %s\n", what, path, strerror(errno));
  exit(2);
}

static int open_locked(const char* path, int flags, short lock) {
  const int fd = open(path, flags | O_CLOEXEC, 0644);
  if (fd < 0) fail("open", path);
  struct flock whole = {.l_type = lock, .l_whence = SEEK_SET};
  if (fcntl(fd, F_OFD_SETLK, &whole) != 0) fail("lock", path);
  return fd;
}

static void write_bytes(int fd, long long size, const char* path) {
  while (size > 0) {
    const size_t part = size < kBlock ? (size_t)size : kBlock;
    if (write(fd, block, part) != (ssize_t)part) fail("write", path);
    size -= (long long)part;
  }
}

static void temporary_of(char* out, size_t room, const char* path) {
  snprintf(out, room, "%s.%ld.tmp", path, (long)getpid());
}

struct Durable {
  const char* path;
  char* temporary;
  char* folder;
};
static struct Durable durables[kMaxDurable];
static int durable_count;

/* Pushes and renames every durable file, then pushes each folder once. */
static void finish_durables(void) {
  for (int i = 0; i < durable_count; ++i) {
    const int fd = open(durables[i].temporary, O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) fail("push", durables[i].temporary);
    close(fd);
  }
  for (int i = 0; i < durable_count; ++i) {
    if (rename(durables[i].temporary, durables[i].path) != 0) fail("rename", durables[i].temporary);
  }
  for (int i = 0; i < durable_count; ++i) {
    int seen = 0;
    for (int j = 0; j < i && !seen; ++j) seen = strcmp(durables[j].folder, durables[i].folder) == 0;
    if (seen) continue;
    const int fd = open(durables[i].folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) fail("push folder", durables[i].folder);
    close(fd);
  }
}

int main(int argc, char** argv) {
  memset(block, 'x', sizeof block);
  for (int i = 1; i < argc;) {
    const char* step = argv[i];
    const int operands = strcmp(step, "read") == 0 || strcmp(step, "copy") == 0 || strcmp(step, "delete") == 0 ? 1
                         : strcmp(step, "record") == 0 || strcmp(step, "update") == 0 ||
                                 strcmp(step, "pushed-update") == 0
                             ? 3
                             : 2;
    if (i + operands >= argc) {
      fprintf(stderr, "file_floor: %s needs %d operands\n", step, operands);
      return 2;
    }
    const char* path = argv[i + 1];
    if (strcmp(step, "read") == 0) {
      const int fd = open_locked(path, O_RDONLY, F_RDLCK);
      ssize_t got;
      while ((got = read(fd, block, sizeof block)) > 0) {
      }
      if (got < 0) fail("read", path);
      close(fd);
    } else if (strcmp(step, "copy") == 0) {
      const char* tmpdir = getenv("TMPDIR");
      const char* folder = tmpdir != NULL && *tmpdir != '\0' ? tmpdir : "/tmp";
      const int fd = open_locked(path, O_RDONLY, F_RDLCK);
      const int copy = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
      if (copy < 0) fail("open a temporary file in", folder);
      ssize_t got;
      while ((got = read(fd, block, sizeof block)) > 0) {
        if (write(copy, block, (size_t)got) != got) fail("copy", path);
      }
      if (got < 0) fail("read", path);
      close(fd);
      if (lseek(copy, 0, SEEK_SET) != 0) fail("read the copy of", path);
      while ((got = read(copy, block, sizeof block)) > 0) {
      }
      if (got < 0) fail("read the copy of", path);
      close(copy);
    } else if (strcmp(step, "record") == 0 || strcmp(step, "update") == 0 || strcmp(step, "pushed-update") == 0) {
      const int pushed = strcmp(step, "pushed-update") == 0;
      const int writing = pushed || strcmp(step, "update") == 0;
      const off_t offset = atoll(argv[i + 2]);
      const size_t size = (size_t)atoll(argv[i + 3]);
      if (size > sizeof block) {
        fprintf(stderr, "file_floor: a record of %zu bytes is too large\n", size);
        return 2;
      }
      const int fd = open_locked(path, writing ? O_RDWR : O_RDONLY, writing ? F_WRLCK : F_RDLCK);
      if (pread(fd, block, size, offset) < 0) fail("read", path);
      if (writing && pwrite(fd, block, size, offset) != (ssize_t)size) fail("write", path);
      if (pushed && fdatasync(fd) != 0) fail("push", path);
      close(fd);
    } else if (strcmp(step, "new") == 0 || strcmp(step, "pushed") == 0) {
      const int fd = open_locked(path, O_WRONLY | O_CREAT | O_TRUNC, F_WRLCK);
      write_bytes(fd, atoll(argv[i + 2]), path);
      if (strcmp(step, "pushed") == 0 && fdatasync(fd) != 0) fail("push", path);
      close(fd);
    } else if (strcmp(step, "replace") == 0 || strcmp(step, "durable") == 0) {
      const int durable = strcmp(step, "durable") == 0;
      if (durable && durable_count == kMaxDurable) {
        fprintf(stderr, "file_floor: more than %d durable files\n", kMaxDurable);
        return 2;
      }
      char temporary[4096];
      temporary_of(temporary, sizeof temporary, path);
      const int fd = open_locked(temporary, O_WRONLY | O_CREAT | O_EXCL, F_WRLCK);
      write_bytes(fd, atoll(argv[i + 2]), temporary);
      if (durable) {
        sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        durables[durable_count].path = path;
        durables[durable_count].temporary = strdup(temporary);
        const char* slash = strrchr(path, '/');
        durables[durable_count].folder = slash == NULL ? strdup(".") : strndup(path, (size_t)(slash - path) + 1);
        ++durable_count;
      }
      close(fd);
      if (!durable && rename(temporary, path) != 0) fail("rename", temporary);
    } else if (strcmp(step, "delete") == 0) {
      const int fd = open_locked(path, O_RDWR, F_WRLCK);
      if (unlink(path) != 0) fail("delete", path);
      close(fd);
    } else if (strcmp(step, "rename") == 0) {
      if (rename(path, argv[i + 2]) != 0) fail("rename", path);
    } else {
      fprintf(stderr, "file_floor: unknown step %s\n", step);
      return 2;
    }
    i += 1 + operands;
  }
  finish_durables();
  return 0;
}
