/*
 * Builds the new contents beside the target and swaps them in with one rename, so a reader of the
 * name finds either the old file or the complete new one. zavReplaceBegin makes the temporary name
 * and its descriptor, the caller writes and closes it, and zavReplaceFinish or zavReplaceAbort
 * ends the attempt. zavReplaceFile runs that whole sequence itself.
 */
#include "platform/fileReplace.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int zavReplaceBegin(int dirFd, const char *name, char *temp, int tempSize) {
    static const char SUFFIX[] = ".tmp";
    int n = 0;
    for (const char *p = name; *p != '\0'; p++) {
        // The suffix size counts its terminator: with 264 bytes of room a name may have 259
        // characters, and 259 + 4 + 1 fills temp exactly.
        if (*p == '/' || n >= tempSize - static_cast<int>(sizeof(SUFFIX))) {
            errno = *p == '/' ? EINVAL : ENAMETOOLONG;
            return -1;
        }
        temp[n++] = *p;
    }
    if (n == 0) {
        errno = ENOENT;
        return -1;
    }
    for (const char *p = SUFFIX; *p != '\0'; p++) {
        temp[n++] = *p;
    }
    temp[n] = '\0';
    // A leftover of an earlier write, or anything planted there, goes: unlink
    // removes a link itself, and a folder stays and makes the open fail.
    unlinkat(dirFd, temp, 0);
    for (;;) {
        const int fd = openat(dirFd, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EINTR) {
            return fd;
        }
    }
}

bool zavReplaceFinish(int dirFd, const char *temp, const char *name) {
    if (renameat(dirFd, temp, dirFd, name) == 0) {
        return true;
    }
    // The unlink may change errno, and the caller needs the rename's reason.
    const int saved = errno;
    unlinkat(dirFd, temp, 0);
    errno = saved;
    return false;
}

void zavReplaceAbort(int dirFd, const char *temp) {
    const int saved = errno;
    unlinkat(dirFd, temp, 0);
    errno = saved;
}

bool zavReplaceFile(int dirFd, const char *name, const void *data, size_t size) {
    char temp[ZAV_REPLACE_NAME_SIZE];
    const int fd = zavReplaceBegin(dirFd, name, temp, sizeof(temp));
    if (fd < 0) {
        return false;
    }
    const char *p = static_cast<const char *>(data);
    size_t left = size;
    bool ok = true;
    while (left > 0) {
        const ssize_t w = write(fd, p, left);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        // A write that takes nothing counts as a failure, or the loop could spin forever.
        if (w <= 0) {
            ok = false;
            break;
        }
        p += w;
        left -= static_cast<size_t>(w);
    }
    // Each call stands left of its &&, so both run even after a failed write and the descriptor is
    // closed.
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (!ok) {
        zavReplaceAbort(dirFd, temp);
        return false;
    }
    return zavReplaceFinish(dirFd, temp, name);
}
