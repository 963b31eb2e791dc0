// The bytes of a small PNG the image writer makes, for tests that put an
// image in a folder or a package: the top row white and the rest one colour,
// so that an image read upside down shows.
//
//   WriteAll(dir / "art/a.png", PngBytes(4, 4, {255, 0, 0, 255}));
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "renderer/image.h"

inline std::string PngBytes(int w, int h, std::array<uint8_t, 4> colour) {
    using rgba = std::array<uint8_t, 4>;
    zavImage image;
    image.Alloc(w, h);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const rgba c = y == 0 ? rgba{255, 255, 255, 255} : colour;
            std::copy(c.begin(), c.end(), image.pixels + (size_t(y) * size_t(w) + size_t(x)) * 4);
        }
    }
    image.FlipVertical();  // WritePNG puts the last row at the top
    char *bytes = nullptr;
    size_t size = 0;
    FILE *mem = open_memstream(&bytes, &size);
    EXPECT_TRUE(image.WritePNG(mem));
    std::fclose(mem);
    std::string out(bytes, size);
    std::free(bytes);
    return out;
}
