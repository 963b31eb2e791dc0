/*
 * Wraps the host's path calls and the POSIX directory stream for the rest of the program. A
 * zavDirIterator carries the open stream and its current entry: open it, read until false, take
 * the name after each read, then close it. The zavStr forms forward to the C-string ones.
 */
#include "framework/files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "framework/str.h"
#include "framework/zpf.h"

int Sys_Stat(const char *path, struct stat &status) { return zavHostStat(path, &status); }

bool Sys_IsDirectory(const char *path) {
    if (!path || !path[0]) {
        return false;
    }
    std::string copy = path;
    // One trailing separator of either kind is cut, so "maps/" is looked up as "maps".
    if (copy.back() == '\\' || copy.back() == '/') {
        copy.pop_back();
    }
    struct stat st;
    if (copy.empty()) {
        copy = "/";  // the root, once its separator is cut
    }
    return zavHostStat(copy.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int Sys_MakeDirectory(const char *path) { return zavHostMakeDir(path); }

bool Sys_OpenDirectory(zavDirIterator &it, const char *path) {
    // Closes a stream left open by an earlier use, so the iterator must start out with a null
    // m_pDir.
    Sys_CloseDirectory(it);
    it.m_pDir = zavHostOpenDir(path);
    return it.m_pDir != nullptr;
}

bool Sys_ReadDirectory(zavDirIterator &it) {
    if (!it.m_pDir) {
        it.m_pEntry = nullptr;
        return false;
    }
    // readdir returns null both at the end and on an error, and sets errno only for the error;
    // clearing it first lets a caller tell the two apart after false.
    errno = 0;
    it.m_pEntry = readdir(it.m_pDir);
    return it.m_pEntry != nullptr && errno == 0;
}

void Sys_CloseDirectory(zavDirIterator &it) {
    if (it.m_pDir) {
        closedir(it.m_pDir);
    }
    it.m_pDir = nullptr;
    // The entry belongs to the stream, so it is dropped with it; with both null, a second close
    // does nothing.
    it.m_pEntry = nullptr;
}

bool Sys_RewindDirectory(zavDirIterator &it) {
    if (!it.m_pDir) {
        errno = EFAULT;
        return false;
    }
    // rewinddir returns nothing, so errno is the only sign of failure.
    errno = 0;
    rewinddir(it.m_pDir);
    it.m_pEntry = nullptr;
    return errno == 0;
}

long Sys_TellDirectory(zavDirIterator &it) {
    if (!it.m_pDir) {
        errno = EFAULT;
        return -1;
    }
    return telldir(it.m_pDir);
}

// Takes a position that Sys_TellDirectory gave for the same open stream. The current entry stays
// as it was until the next read.
bool Sys_SeekDirectory(zavDirIterator &it, long position) {
    if (!it.m_pDir) {
        errno = EFAULT;
        return false;
    }
    errno = 0;
    seekdir(it.m_pDir, position);
    return errno == 0;
}

int Sys_Stat(const zavStr &path, struct stat &status) { return Sys_Stat(path.c_str(), status); }

bool Sys_IsDirectory(const zavStr &path) { return Sys_IsDirectory(path.c_str()); }

int Sys_MakeDirectory(const zavStr &path) { return Sys_MakeDirectory(path.c_str()); }

bool Sys_OpenDirectory(zavDirIterator &it, const zavStr &path) { return Sys_OpenDirectory(it, path.c_str()); }

zavStr Sys_DirectoryEntryName(const zavDirIterator &it) {
    zavStr name;
    if (it.m_pEntry) {
        name = it.m_pEntry->d_name;
        name.NormalizeSlashes();
    }
    return name;
}
