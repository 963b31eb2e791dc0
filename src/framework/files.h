// File and directory helpers over the C library, with the engine's path
// conventions: names may use '\\' or '/'; both reach the disk as host paths.
//
//   if (!Sys_IsDirectory("saves") && Sys_MakeDirectory("saves") != 0) { ... }
//   zavDirIterator it;
//   if (Sys_OpenDirectory(it, "saves")) {
//       while (Sys_ReadDirectory(it)) { zavStr name = Sys_DirectoryEntryName(it); ... }
//       Sys_CloseDirectory(it);
//   }
//
// The helpers print nothing; callers report failures.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

class zavStr;

struct zavDirIterator {
    DIR *m_pDir = nullptr;              // open directory stream, or null
    struct dirent *m_pEntry = nullptr;  // entry last read, or null
};

int Sys_Stat(const char *path, struct stat &status);
int Sys_Stat(const zavStr &path, struct stat &status);

bool Sys_IsDirectory(const char *path);
bool Sys_IsDirectory(const zavStr &path);

int Sys_MakeDirectory(const char *path);
int Sys_MakeDirectory(const zavStr &path);

bool Sys_OpenDirectory(zavDirIterator &it, const char *path);
bool Sys_OpenDirectory(zavDirIterator &it, const zavStr &path);
bool Sys_ReadDirectory(zavDirIterator &it);
zavStr Sys_DirectoryEntryName(const zavDirIterator &it);
void Sys_CloseDirectory(zavDirIterator &it);
bool Sys_RewindDirectory(zavDirIterator &it);
// A long: directory cookies on Linux file systems do not fit in 32 bits.
long Sys_TellDirectory(zavDirIterator &it);
bool Sys_SeekDirectory(zavDirIterator &it, long position);
