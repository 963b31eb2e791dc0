// Small zip archives for tests, written with minizip's zip interface, and a
// scratch folder that serves as the base path.
#pragma once

#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratchDir.h"
#include "support/textFile.h"

struct zipItem {
    std::string name;
    std::string data;
    bool deflate = true;
};

inline bool WriteZip(const std::string &path, const std::vector<zipItem> &items) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zf) {
        return false;
    }
    bool ok = true;
    for (const zipItem &item : items) {
        zip_fileinfo info = {};
        if (zipOpenNewFileInZip64(zf, item.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                  item.deflate ? Z_DEFLATED : 0, item.deflate ? Z_DEFAULT_COMPRESSION : 0,
                                  0) != ZIP_OK) {
            ok = false;
            break;
        }
        if (!item.data.empty() &&
            zipWriteInFileInZip(zf, item.data.data(), static_cast<unsigned>(item.data.size())) != ZIP_OK) {
            ok = false;
        }
        zipCloseFileInZip(zf);
    }
    zipClose(zf, nullptr);
    return ok;
}

inline void WriteAll(const std::string &path, const std::string &data) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// The engine's form of a host path: every '/' turned into '\\'.
inline std::string EngineForm(std::string path) {
    for (char &c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}
