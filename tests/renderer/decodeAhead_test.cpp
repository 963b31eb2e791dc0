// The first frame's pictures decoded ahead: each taken reads as it would have
// read in place (pixels, sizes and every message, printed where the picture
// is asked for, not where it was read), while the main thread goes on.
#include "renderer/decodeAhead.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "framework/dataTestSupport.h"
#include "framework/memHeap.h"
#include "platform/system.h"
#include "renderer/image.h"
#include "rendererFixtures.h"

namespace {

// A PNG of w x h through the engine's writer (its rows bottom first).
std::string MakePNGFile(int w, int h, bool alpha, int seed) {
    zavImage image;
    image.width = w;
    image.height = h;
    image.colorType = alpha ? IMAGE_RGBA : IMAGE_RGB;
    image.AllocPixels();
    const size_t bytes = size_t(w) * size_t(h) * size_t(image.BytesPerPixel());
    for (size_t i = 0; i < bytes; i++) {
        image.pixels[i] = uint8_t(i * 31 + size_t(seed));
    }
    FILE *f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    if (f == nullptr) {
        return {};
    }
    EXPECT_TRUE(image.WritePNG(f));
    std::string out(size_t(std::ftell(f)), '\0');
    std::rewind(f);
    EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
    std::fclose(f);
    return out;
}

zavArray<zavStr> Paths(std::initializer_list<const char *> names) {
    zavArray<zavStr> paths;
    for (const char *name : names) {
        paths.Push(zavStr(name));
    }
    return paths;
}

struct loaded_s {
    std::string printed;
    bool hasPixels = false;
    int width = 0, height = 0, colorType = -1;
    std::vector<uint8_t> pixels;
};

loaded_s Describe(const zavImage &image, const std::string &printed) {
    loaded_s d;
    d.printed = printed;
    d.hasPixels = image.pixels != nullptr;
    if (d.hasPixels) {
        d.width = image.width;
        d.height = image.height;
        d.colorType = image.colorType;
        d.pixels.assign(image.pixels, image.pixels + size_t(image.width) * image.height * image.BytesPerPixel());
    }
    return d;
}

TEST(DecodeAhead, EachPictureTakenReadsAsLoadingItInPlaceDoes) {
    const std::string good = MakePNGFile(37, 11, false, 3);
    const std::string png = MakePNGFile(16, 64, true, 8);
    const struct {
        const char *path;
        std::string bytes;  // empty: not in the package
    } cases[] = {
        {"ahead/rgb.png", good},
        {"ahead/rgba.png", png},
        {"ahead/cut.png", good.substr(0, good.size() / 2)},
        {"ahead/notapng.png", "not a picture at all"},
        {"ahead/solid.tga", SolidTGA(6, 5, 32, 10, 20, 30, 40)},
        {"ahead/unknown.pic", good},
        {"ahead/missing.png", ""},
        // Refused by the packages' reader with a warning, where it is read.
        {"../outside.png", ""},
    };
    std::vector<zipItem> items;
    for (const auto &c : cases) {
        if (!c.bytes.empty()) {
            items.push_back({c.path, c.bytes});
        }
    }
    MountedPak pak(items);
    ASSERT_TRUE(pak.ok);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // What the main thread's own load gives: the reference.
        loaded_s inPlace;
        {
            zavPrintCapture prints;
            zavImage image;
            image.LoadFromFile(c.path);
            inPlace = Describe(image, zavPrintCapture::Text());
        }
        loaded_s ahead;
        {
            zavPrintCapture prints;
            decodeAhead.Start(Paths({c.path}));
            // Nothing is said where the file is read.
            EXPECT_EQ(zavPrintCapture::Text(), "");
            // The main thread meanwhile: its heaps and prints are its own.
            zavFree(zavMalloc(4096, &g_heapStatic));
            sys->Printf("meanwhile\n");
            zavPrintCapture::Text().clear();
            zavImage image;
            EXPECT_TRUE(decodeAhead.Take(c.path, image));
            ahead = Describe(image, zavPrintCapture::Text());
            EXPECT_FALSE(decodeAhead.Holds());
        }
        EXPECT_EQ(ahead.printed, inPlace.printed);
        EXPECT_EQ(ahead.hasPixels, inPlace.hasPixels);
        EXPECT_EQ(ahead.width, inPlace.width);
        EXPECT_EQ(ahead.height, inPlace.height);
        EXPECT_EQ(ahead.colorType, inPlace.colorType);
        EXPECT_TRUE(ahead.pixels == inPlace.pixels);
    }
    zavPakFile::Shutdown();
}

TEST(DecodeAhead, OnlyWhatWasReadAheadIsTakenOnceAndDropLetsGo) {
    MountedPak pak({{"ahead/a.png", MakePNGFile(4, 4, false, 1)}, {"ahead/b.png", MakePNGFile(8, 2, true, 2)}});
    ASSERT_TRUE(pak.ok);
    decodeAhead.Start(Paths({"ahead/a.png", "ahead/a.png"}));
    // A second start while pictures are held reads nothing.
    decodeAhead.Start(Paths({"ahead/b.png"}));
    zavImage image;
    EXPECT_FALSE(decodeAhead.Take("ahead/b.png", image));
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_TRUE(decodeAhead.Take("ahead/a.png", image));
    EXPECT_EQ(image.width, 4);
    zavImage again;
    EXPECT_FALSE(decodeAhead.Take("ahead/a.png", again));

    decodeAhead.Start(Paths({"ahead/b.png"}));
    EXPECT_TRUE(decodeAhead.Holds());
    decodeAhead.Drop();
    EXPECT_FALSE(decodeAhead.Holds());
    EXPECT_FALSE(decodeAhead.Take("ahead/b.png", again));
    EXPECT_EQ(again.pixels, nullptr);

    // More than the first frame shows: the rest is left for its place.
    zavArray<zavStr> many;
    for (int i = 0; i <= zavDecodeAhead::MAX_PICTURES; i++) {
        many.Push(zavStr::Format("ahead/%i.png", i));
    }
    decodeAhead.Start(many);
    EXPECT_TRUE(decodeAhead.Take(many[zavDecodeAhead::MAX_PICTURES - 1].c_str(), again));
    EXPECT_FALSE(decodeAhead.Take(many[zavDecodeAhead::MAX_PICTURES].c_str(), again));
    decodeAhead.Drop();
    zavPakFile::Shutdown();
}

}  // namespace
