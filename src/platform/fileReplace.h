// Replacing a file without ever writing through a link. The bytes go to a
// fresh temporary file beside the name ("<name>.tmp", made with O_EXCL and
// O_NOFOLLOW, so nothing already there is opened), which is renamed over the
// name only once everything is written: rename replaces a link at the name
// rather than following it, and a second name of the old file (a hard link)
// keeps the old bytes. Every call is async-signal-safe, for the crash log.
//
//   char temp[ZAV_REPLACE_NAME_SIZE];
//   const int fd = zavReplaceBegin(dirFd, "CRASHLOG.TXT", temp, sizeof(temp));
//   if (fd >= 0) {
//       ... write(fd, ...) ...
//       const bool written = fsync(fd) == 0 && close(fd) == 0;   // closed either way
//       written ? zavReplaceFinish(dirFd, temp, "CRASHLOG.TXT") : zavReplaceAbort(dirFd, temp);
//   }
//
// dirFd is a folder opened by the caller, or AT_FDCWD; name is one component.
#pragma once

#include <cstddef>

// Room for a temporary name: a file name of up to 255 bytes and ".tmp".
constexpr int ZAV_REPLACE_NAME_SIZE = 264;

// A new, empty temporary file for name, open for writing; its name goes to
// temp. -1 (errno set) when it cannot be made.
int zavReplaceBegin(int dirFd, const char *name, char *temp, int tempSize);
// Renames the written temporary file over name; on failure it is removed.
bool zavReplaceFinish(int dirFd, const char *temp, const char *name);
// Removes the temporary file (the caller has closed it).
void zavReplaceAbort(int dirFd, const char *temp);
// The whole file in one go: Begin, every byte, fsync, Finish.
bool zavReplaceFile(int dirFd, const char *name, const void *data, size_t size);
