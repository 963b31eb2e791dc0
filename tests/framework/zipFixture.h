// Small zip archives for tests, written with minizip's zip interface, and a
// scratch folder that serves as the base path.
#pragma once

#include <zip.h>
#include <zlib.h>

#include <cstdint>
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

// A path as the system writes it, and as warnings name files: never the
// engine's '\\' form.
inline std::string HostForm(const std::filesystem::path &path) { return path.string(); }

// Zip64 as Info-ZIP writes it (zip -fz, or any archive over 4 GiB): escaped
// 32-bit sizes with the real ones in the zip64 extra field, and the zip64
// directory end records.
inline std::string Le(uint64_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; i++) {
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    return s;
}

struct zip64Item {
    std::string name;
    std::string data;
    bool deflate;
};

inline std::string RawDeflate(const std::string &data) {
    z_stream z = {};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline std::string Zip64Archive(const std::vector<zip64Item> &items) {
    std::string body, cd;
    for (const zip64Item &item : items) {
        const std::string stored = item.deflate ? RawDeflate(item.data) : item.data;
        const uint32_t crc =
            crc32(0, reinterpret_cast<const Bytef *>(item.data.data()), static_cast<uInt>(item.data.size()));
        const std::string method = Le(item.deflate ? 8 : 0, 2);
        const uint64_t offset = body.size();
        // Local header: both sizes escaped, both in the extra field.
        body += Le(0x04034b50, 4) + Le(45, 2) + Le(0, 2) + method + Le(0, 4) + Le(crc, 4) + Le(0xFFFFFFFF, 4) +
                Le(0xFFFFFFFF, 4) + Le(item.name.size(), 2) + Le(20, 2) + item.name + Le(1, 2) + Le(16, 2) +
                Le(item.data.size(), 8) + Le(stored.size(), 8) + stored;
        // Directory record: Info-ZIP escapes only the uncompressed size there
        // while the others fit in 32 bits.
        cd += Le(0x02014b50, 4) + Le(0x031e, 2) + Le(45, 2) + Le(0, 2) + method + Le(0, 4) + Le(crc, 4) +
              Le(stored.size(), 4) + Le(0xFFFFFFFF, 4) + Le(item.name.size(), 2) + Le(12, 2) + Le(0, 2) + Le(0, 2) +
              Le(0, 2) + Le(0x81a40000u, 4) + Le(offset, 4) + item.name + Le(1, 2) + Le(8, 2) + Le(item.data.size(), 8);
    }
    const uint64_t cdAt = body.size();
    const uint64_t end64At = cdAt + cd.size();
    std::string tail = Le(0x06064b50, 4) + Le(44, 8) + Le(0x031e, 2) + Le(45, 2) + Le(0, 4) + Le(0, 4) +
                       Le(items.size(), 8) + Le(items.size(), 8) + Le(cd.size(), 8) + Le(cdAt, 8);
    tail += Le(0x07064b50, 4) + Le(0, 4) + Le(end64At, 8) + Le(1, 4);
    tail += Le(0x06054b50, 4) + Le(0, 2) + Le(0, 2) + Le(0xFFFF, 2) + Le(0xFFFF, 2) + Le(cd.size(), 4) +
            Le(0xFFFFFFFF, 4) + Le(0, 2);
    return body + cd + tail;
}
