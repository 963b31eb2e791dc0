// Small data fixtures for the render resources' tests: TGA pictures written
// in memory and packages mounted from a scratch folder.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/dataTestSupport.h"
#include "framework/parser.h"
#include "framework/zipFixture.h"
#include "framework/zpf.h"
#include "support/fatalCapture.h"

// An uncompressed TGA (type 2) of the picture pixel(x, y) -> R, G, B, A with
// y = 0 the top row; bpp 24 or 32. Rows are stored bottom row first, the
// order the engine reads whatever the descriptor says.
template <typename F>
std::string MakeTGA(int w, int h, int bpp, F pixel) {
    std::string s(18, '\0');
    s[2] = 2;
    s[12] = static_cast<char>(w & 0xFF);
    s[13] = static_cast<char>(w >> 8);
    s[14] = static_cast<char>(h & 0xFF);
    s[15] = static_cast<char>(h >> 8);
    s[16] = static_cast<char>(bpp);
    s[17] = static_cast<char>(bpp == 32 ? 8 : 0);
    for (int y = h - 1; y >= 0; y--) {
        for (int x = 0; x < w; x++) {
            const std::vector<uint8_t> c = pixel(x, y);
            s += static_cast<char>(c[2]);
            s += static_cast<char>(c[1]);
            s += static_cast<char>(c[0]);
            if (bpp == 32) {
                s += static_cast<char>(c[3]);
            }
        }
    }
    return s;
}

inline std::string SolidTGA(int w, int h, int bpp, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return MakeTGA(w, h, bpp, [=](int, int) { return std::vector<uint8_t>{r, g, b, a}; });
}

// Writes the items as a package in a scratch folder and mounts it on top of
// the packages loaded before.
class MountedPak {
public:
    MountedPak(std::initializer_list<zipItem> items) : MountedPak(std::vector<zipItem>(items)) {}
    explicit MountedPak(const std::vector<zipItem> &items) {
        static int s_count = 0;
        const std::string path = m_dir / ("fixture" + std::to_string(s_count++) + ".zpf");
        ok = WriteZip(path, items);
        if (ok) {
            zavPakFile::LoadZipFile(path.c_str(), false);
        }
    }
    bool ok = false;

private:
    zavScratchDir m_dir;
};

// Loads a file a package could ship damaged and returns the parser's warning
// about it ("file : message (line = L, pos = P)"), or everything printed when
// there is none. A fatal error or a lexer left open is a test failure: such
// files are refused, never the end of the program.
template <typename F>
std::string DamagedLoadWarning(F &&load) {
    const int open = zavParser::NumLexers();
    zavPrintCapture prints;
    const std::string fatal = zavCatchFatal(load);
    EXPECT_EQ(fatal, "<no fatal error>");
    EXPECT_EQ(zavParser::NumLexers(), open);
    while (zavParser::NumLexers() > open) {
        zavParser::Close();
    }
    const std::string &text = zavPrintCapture::Text();
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(at, end - at);
        if (line.find(" : ") != std::string::npos) {
            return line;
        }
        at = end + 1;
    }
    return text;
}
