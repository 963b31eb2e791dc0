// The generated data package in tests: mount it when the build made it, and
// read its entries whole.
//
//   static void SetUpTestSuite() { s_present = MountGamePak(ZAV_GAME_PAK); }
//   static void TearDownTestSuite() { UnmountGamePak(); }
//   std::string text = ReadPakEntry("defs/weaponInfo.txt");   // "" when missing
#pragma once

#include <sys/stat.h>

#include <string>

#include "framework/memHeap.h"
#include "framework/zpf.h"

// False, with nothing mounted, when there is no file at path (a build without
// the generator): the tests then skip.
inline bool MountGamePak(const char *path) {
    struct stat st;
    if (path == nullptr || stat(path, &st) != 0) {
        return false;
    }
    zavPakFile::LoadZipFile(path, false);
    return true;
}

// Unmounts every package: a suite that mounted it leaves the file system as
// it found it for the suites after it in the same process.
inline void UnmountGamePak() { zavPakFile::Shutdown(); }

// The entry's bytes; empty when it is missing or empty.
inline std::string ReadPakEntry(const char *name) {
    uint8_t *data = nullptr;
    const int size = zavPakFile::OpenFile(name, &data, &g_heapStatic);
    if (size < 0 || data == nullptr) {
        return std::string();
    }
    std::string text(reinterpret_cast<const char *>(data), static_cast<size_t>(size));
    zavFree(data);
    return text;
}
