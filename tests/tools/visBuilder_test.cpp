// The visibility builder: sample points, colour ids and row sizes as plain
// functions; the build on a recording render interface (which views are
// drawn, from which heights, which colours mark which placements, what is
// written where, bad maps); the buildvis command; and one real build on an
// OpenGL context, where a placement hidden inside another stays unseen.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "framework/cmd.h"
#include "framework/cvar.h"
#include "framework/dataTestSupport.h"
#include "framework/lumpFile.h"
#include "framework/session.h"
#include "framework/zipFixture.h"
#include "framework/zpf.h"
#include "platform/eventQueue.h"
#include "renderer/fakeRHI.h"
#include "renderer/glContext.h"
#include "renderer/materialManager.h"
#include "renderer/modelManager.h"
#include "rhi/rhiMatrixStack.h"
#include "support/fakeInput.h"
#include "support/fakeRHIResources.h"
#include "support/linkTrap.h"
#include "tools/toolCommands.h"
#include "tools/visBuilder.h"
#include "writers/mapWriter.h"
#include "writers/modelWriter.h"

namespace {

// The test triangles are sized against this: edges up to and including it are not split, longer
// ones get points in between.
constexpr float S = zavVisBuilder::DEFAULT_SPACING;

// ---------------------------------------------------------------------------
// Sample points

bool Inside(const zavVec3 c[3], const zavVec3 &p) {
    // Barycentric test in x, y with a little slack for the midpoints' rounding.
    const float d = (c[1].y - c[2].y) * (c[0].x - c[2].x) + (c[2].x - c[1].x) * (c[0].y - c[2].y);
    // The weights of corners 0 and 1; the third is 1 - a - b. For the corners (0, 0), (512, 0),
    // (0, 512) and the point (128, 128), d is 262144, a is 0.5 and b is 0.25. The height is
    // ignored, and d is 0 for a triangle without area in x and y, so such triangles must not be
    // passed.
    const float a = ((c[1].y - c[2].y) * (p.x - c[2].x) + (c[2].x - c[1].x) * (p.y - c[2].y)) / d;
    const float b = ((c[2].y - c[0].y) * (p.x - c[2].x) + (c[0].x - c[2].x) * (p.y - c[2].y)) / d;
    return a >= -1e-4f && b >= -1e-4f && a + b <= 1.0f + 1e-4f;
}

// Includes z, so on a sloped triangle the spacing is measured along the slope and not on its flat
// outline.
float Dist(const zavVec3 &a, const zavVec3 &b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// The result must be the three corners in their given order and nothing else, even when all three
// are the same point. An edge of exactly the spacing is not split. The true result says that the
// points are complete.
TEST(VisSamplePoints, SmallTrianglesGiveExactlyTheirCorners) {
    const struct {
        const char *what;
        std::array<zavVec3, 3> corners;
    } cases[] = {
        {"edges shorter than the spacing", {zavVec3(0, 0, 0), zavVec3(20, 0, 0), zavVec3(0, 20, 5)}},
        {"an edge exactly the spacing", {zavVec3(0, 0, 0), zavVec3(S, 0, 0), zavVec3(0, 1, 0)}},
        {"one point three times", {zavVec3(7, 7, 7), zavVec3(7, 7, 7), zavVec3(7, 7, 7)}},
        {"the corners of the spacing triangle", {zavVec3(0, 0, 0), zavVec3(30, 0, 0), zavVec3(15, 25, 0)}},
    };
    for (const auto &c : cases) {
        zavArray<zavVec3> points;
        EXPECT_TRUE(zavVisBuilder::SamplePoints(c.corners.data(), S, points)) << c.what;
        ASSERT_EQ(points.Length(), 3u) << c.what;
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(points[static_cast<unsigned>(i)], c.corners[static_cast<size_t>(i)]) << c.what << " corner " << i;
        }
    }
}

// Three properties are checked together: added points stay inside, no added point is closer than
// the spacing to another, and no spot is left uncovered. The first two alone would pass with a
// single added point.
TEST(VisSamplePoints, LargeTrianglesAreCoveredByPointsASpacingApart) {
    const struct {
        const char *what;
        std::array<zavVec3, 3> corners;
        float spacing;
    } cases[] = {
        {"right triangle", {zavVec3(0, 0, 0), zavVec3(512, 0, 0), zavVec3(0, 512, 0)}, S},
        {"long and thin, sloped", {zavVec3(0, 0, 0), zavVec3(1000, 40, 100), zavVec3(20, 60, 10)}, S},
        {"wide spacing (6 x 10.24)", {zavVec3(-300, -300, 0), zavVec3(300, -300, 0), zavVec3(0, 300, 0)}, 61.44f},
    };
    for (const auto &c : cases) {
        zavArray<zavVec3> points;
        ASSERT_TRUE(zavVisBuilder::SamplePoints(c.corners.data(), c.spacing, points)) << c.what;
        ASSERT_GT(points.Length(), 3u) << c.what;
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(points[static_cast<unsigned>(i)], c.corners[static_cast<size_t>(i)]) << c.what;
        }
        // Every added point lies in the triangle and keeps the spacing to all others.
        for (size_t i = 3; i < points.Length(); i++) {
            EXPECT_TRUE(Inside(c.corners.data(), points[i])) << c.what << " point " << i;
            for (size_t j = 0; j < points.Length(); j++) {
                if (j != i) {
                    // The factor leaves room for float rounding, since a point may lie at almost
                    // exactly the spacing.
                    EXPECT_GE(Dist(points[i], points[j]), c.spacing * 0.999f) << c.what << " " << i << "-" << j;
                }
            }
        }
        // Nowhere in the triangle is far from a sample point.
        for (float u = 0; u <= 1.0f; u += 0.05f) {
            for (float v = 0; u + v <= 1.0f; v += 0.05f) {
                const zavVec3 q = c.corners[0] + (c.corners[1] - c.corners[0]) * u + (c.corners[2] - c.corners[0]) * v;
                float nearest = 1e30f;
                for (const zavVec3 &p : points) {
                    nearest = std::min(nearest, Dist(p, q));
                }
                EXPECT_LT(nearest, 2.0f * c.spacing) << c.what << " at " << u << ", " << v;
            }
        }
        // The same triangle gives the same points.
        zavArray<zavVec3> again;
        zavVisBuilder::SamplePoints(c.corners.data(), c.spacing, again);
        EXPECT_EQ(std::vector<zavVec3>(again.begin(), again.end()), std::vector<zavVec3>(points.begin(), points.end()))
            << c.what;
    }
}

// Halving an edge that ends at infinity leaves it infinite, and one of 2e30 units needs nearly a
// hundred halvings to come down to the spacing. Both are stopped by the point limit and report
// false. The corner that is not a number is expected to end by itself and report true. The corners
// are present in all three cases.
TEST(VisSamplePoints, EndlessSubdivisionsAreCutShort) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char *what;
        std::array<zavVec3, 3> corners;
        bool complete;
    } cases[] = {
        {"huge coordinates", {zavVec3(-1e30f, 0, 0), zavVec3(1e30f, 0, 0), zavVec3(0, 1e30f, 0)}, false},
        {"an infinite corner", {zavVec3(0, 0, 0), zavVec3(inf, 0, 0), zavVec3(0, 10, 0)}, false},
        {"a corner that is no number", {zavVec3(0, 0, 0), zavVec3(nan, 0, 0), zavVec3(0, 10, 0)}, true},
    };
    for (const auto &c : cases) {
        zavArray<zavVec3> points;
        EXPECT_EQ(zavVisBuilder::SamplePoints(c.corners.data(), S, points), c.complete) << c.what;
        EXPECT_GE(points.Length(), 3u) << c.what;
        EXPECT_LE(points.Length(), static_cast<unsigned>(zavVisBuilder::MAX_SAMPLE_POINTS)) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Colours, rows, planes

TEST(VisColors, IdsStepByTheirIncrementAndSkipZero) {
    const struct {
        uint32_t id, next;
    } cases[] = {
        {0x198E9u, 0x331D2u},
        {0x331D2u, 0x4CABBu},
        {0xFFFFFFFFu - 0x198E9u, 0x198E9u},  // the sum 0xFFFFFFFF takes one more, then 0 is skipped
        {0u - 0x198E9u, 0x198E9u},           // the sum 0 steps again
    };
    for (const auto &c : cases) {
        EXPECT_EQ(zavVisBuilder::NextColorId(c.id), c.next) << std::hex << c.id;
    }
}

// Red is the lowest byte and the alpha byte is always 255, so the colour (E9, 98, 01) reads back
// as 0xFF0198E9. The loop takes all 256 byte values through the division by 255, where cutting off
// instead of rounding could lose one.
TEST(VisColors, ReadBackValuesAreTheIdsLowThreeBytesOpaque) {
    EXPECT_EQ(zavVisBuilder::ColorValue(zavVec3(0xE9 / 255.0f, 0x98 / 255.0f, 0x01 / 255.0f)), 0xFF0198E9u);
    for (int k = 0; k < 256; k++) {
        const float f = static_cast<float>(k) / 255.0f;
        EXPECT_EQ(zavVisBuilder::ColorValue(zavVec3(f, f, f)), 0xFF000000u | static_cast<uint32_t>(k) << 16 |
                                                                   static_cast<uint32_t>(k) << 8 |
                                                                   static_cast<uint32_t>(k))
            << k;
    }
}

// The placement count is rounded up to a multiple of 64 and divided by 8: 65 placements take two
// words, or 16 bytes, and none take no bytes.
TEST(VisRows, RowsAreWhole64BitWords) {
    const struct { int count, bytes; } cases[] = {{0, 0}, {1, 8}, {63, 8}, {64, 8}, {65, 16}, {128, 16}, {129, 24}};
    for (const auto &c : cases) {
        EXPECT_EQ(zavVisBuilder::RowBytes(c.count), c.bytes) << c.count;
    }
}

// The sloped plane rises by 50 over 100 units of x and not with y, so x 40 gives 20. The vertical
// one has its points on a single line in x and y and no height of its own there, so the mean (0 +
// 30 + 60) / 3 = 30 is returned.
TEST(VisPlane, HeightOfThePlaneThroughThreePoints) {
    const zavVec3 flat[3] = {zavVec3(0, 0, 100), zavVec3(64, 0, 100), zavVec3(0, 64, 100)};
    const zavVec3 sloped[3] = {zavVec3(0, 0, 0), zavVec3(100, 0, 50), zavVec3(0, 100, 0)};
    const zavVec3 vertical[3] = {zavVec3(0, 0, 0), zavVec3(10, 0, 30), zavVec3(20, 0, 60)};
    EXPECT_FLOAT_EQ(zavVisBuilder::PlaneHeight(flat, 30, 17), 100.0f);
    EXPECT_FLOAT_EQ(zavVisBuilder::PlaneHeight(sloped, 40, 80), 20.0f);
    EXPECT_FLOAT_EQ(zavVisBuilder::PlaneHeight(vertical, 5, 5), 30.0f);  // the mean, never a division by 0
}

// ---------------------------------------------------------------------------
// The build on a recording render interface

class VisShader : public zavFakeRHIShader {
public:
    VisShader(zavLinkList<zavResource> &head, const char *name) : zavFakeRHIShader(head, name) {}
    bool Bind() override {
        binds++;
        return false;
    }
    // Kept in the order of the calls, so a test can see which uniforms were set first and to what.
    void SetUniformIntByName(const char *name, int value) override { ints.emplace_back(name, value); }
    void SetUniformVec3ByName(const char *, const zavVec3 &) override { colors++; }
    void SetLinkError(bool on) { m_bLinkError = on; }

    int binds = 0;
    int colors = 0;
    std::vector<std::pair<std::string, int>> ints;
};

class VisShaderManager : public zavRHIShaderManager {
public:
    void Init() override {}
    void Shutdown() override {}
    // Hands out the vis program when it is asked for by name and haveVistest is set; otherwise the
    // default shader, which is how a program that is not there looks to the builder.
    zavRHIShader *Compile(const char *name) override {
        compiled.push_back(name);
        if (haveVistest && std::string(name) == "progs/vistest") {
            return &vistest;
        }
        return &defaultShader;
    }
    void BindDefaultShader() override {}
    // The interface asks for a pointer to a changeable shader from a const method, hence the cast.
    zavRHIShader *DefaultShader() const override { return const_cast<FakeShader *>(&defaultShader); }

    // Must stay above the two shaders: members are built in the order of their declaration, and
    // both shaders are given this list when they are made.
    zavLinkList<zavResource> list;
    FakeShader defaultShader{list, "_default"};
    VisShader vistest{list, "progs/vistest"};
    bool haveVistest = true;
    std::vector<std::string> compiled;
};

// Counts the views and hands out a scripted frame; records each view's eye.
class VisFakeRHI : public FakeRHI {
public:
    // Puts its own shader manager in place and starts the matrix stack, which ReadPixels needs to
    // find the eye. The window of 8 x 4 matches TestHost, so both sides agree on a frame of 32
    // pixels.
    VisFakeRHI() {
        rhiShaderManager = &manager;
        rhiMatrixStack.Init();
        windowWidth = 8;
        windowHeight = 4;
    }
    // Counts full clears. The builder makes one for each view, so the tests use this as the number
    // of views drawn.
    void Clear(int bits) override { clears += bits == RHI_CLEAR_ALL ? 1 : 0; }
    void ReadPixels(zavRHIRenderTarget *, uint8_t *pixels) override {
        const zavMatrix &m = rhiMatrixStack.GetMatrix(RHI_MATRIX_MODELVIEW);
        zavVec3 eye;
        for (int i = 0; i < 3; i++) {
            // Undoes the view matrix: the eye is minus the transposed rotation times the
            // translation, which stands in elements 12 to 14. Without rotation, a translation of
            // (0, 0, -20.48) gives an eye height of 20.48. This holds as long as the matrix has no
            // scale.
            eye[i] = -(m.m[i * 4 + 0] * m.m[12] + m.m[i * 4 + 1] * m.m[13] + m.m[i * 4 + 2] * m.m[14]);
        }
        eyes.push_back(eye);
        for (int i = 0; i < windowWidth * windowHeight; i++) {
            // The scripted values repeat over the window: with five values pixel 5 shows the first
            // again, so each of them appears in every view. Without a script the frame is opaque
            // black and no placement is seen by colour.
            const uint32_t v = frame.empty() ? 0xFF000000u : frame[static_cast<size_t>(i) % frame.size()];
            for (int b = 0; b < 4; b++) {
                // Lowest byte first, so red comes first and alpha last, the same layout as the
                // values of ColorValue.
                pixels[4 * i + b] = static_cast<uint8_t>(v >> (8 * b));
            }
        }
    }

    VisShaderManager manager;
    int clears = 0;
    std::vector<zavVec3> eyes;
    std::vector<uint32_t> frame;
};

// Stands in for the window and the keyboard. The size must be the one VisFakeRHI fills, because
// its ReadPixels writes 8 x 4 x 4 bytes into the builder's buffer.
class TestHost : public zavVisBuildHost {
public:
    int WindowWidth() override { return 8; }
    int WindowHeight() override { return 4; }
    float WindowAspect() override { return 2.0f; }
    // Counts every poll and answers true at one of them: with escapeAt 1 the second poll sees the
    // key. The default of -1 is never reached.
    bool EscapePressed() override { return polls++ == escapeAt; }
    void ShowProgress(int point, int numPoints, int sector, int numSectors) override {
        progress.push_back({point, numPoints, sector, numSectors});
    }

    int polls = 0;
    int escapeAt = -1;
    std::vector<std::array<int, 4>> progress;
};

// The read-back value of placement i's colour.
uint32_t ColorOf(int i) {
    // Steps through the ids from the first one, as placement numbers do, and keeps the low three
    // bytes with full alpha, since that is all a pixel can carry.
    uint32_t id = zavVisBuilder::FIRST_COLOR_ID;
    for (int k = 0; k < i; k++) {
        id = zavVisBuilder::NextColorId(id);
    }
    return 0xFF000000u | (id & 0xFFFFFFu);
}

// Height and bounds keep the defaults of the written record. An empty model name gives a placement
// without geometry, which is enough where the frame is scripted.
writtenStaticMesh_s Mesh(float x, float y, const std::string &model = "") {
    writtenStaticMesh_s m;
    m.origin[0] = x;
    m.origin[1] = y;
    m.model = model;
    return m;
}

// One small sector (three sample points) in area 0, one grid cell with the meshes.
writtenMap_s SmallMap(const std::vector<writtenStaticMesh_s> &meshes, uint32_t sectorFlags = 0) {
    // The longest edge is about 28.3 units, below the default spacing, so the sector gives its
    // three corners as sample points and the view counts stay easy to work out.
    writtenMap_s m;
    m.vertices = {{0, 0, 0, 256}, {20, 0, 0, 256}, {0, 20, 0, 256}};
    m.areas.resize(1);
    m.sectors.resize(1);
    m.sectors[0].v[0] = 0;
    m.sectors[0].v[1] = 1;
    m.sectors[0].v[2] = 2;
    m.sectors[0].flags = sectorFlags;
    m.cells.resize(1);
    m.cells[0].max[0] = 512;
    m.cells[0].max[1] = 512;
    m.cells[0].meshes = meshes;
    return m;
}

zavLumpFile LumpOf(const std::string &bytes) {
    zavLumpFile raw;
    // An EXPECT and not an ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(raw.SetData(const_cast<char *>(bytes.data()), static_cast<int>(bytes.size())));
    zavLumpFile owned;
    // Callers pass temporary strings, so the result must not point into bytes. The copy is what
    // lets it outlive them.
    owned.Copy(raw);
    return owned;
}

// The rows of the map's visibility block, each as its bytes.
std::vector<std::string> Rows(const zavLumpFile &map, int block = 7) {
    std::vector<std::string> out;
    // The other blocks of a map are 0 to 6 and the rows follow as block 7; in visibility.bin they
    // are block 0. A file without the block, or with one that cannot be read, gives an empty list,
    // so callers check the size before they index it.
    if (map.GetBlockCount() <= block) {
        return out;
    }
    zavChunkFile rows;
    if (!rows.SetData(map.GetBlock(block), map.GetBlockSize(block))) {
        return out;
    }
    for (int i = 0; i < rows.GetChunkCount(); i++) {
        out.emplace_back(reinterpret_cast<const char *>(rows.GetChunk(i)), static_cast<size_t>(rows.GetChunkSize()));
    }
    return out;
}

// The build reads models under the base path and may write visibility.bin there, so each test has
// its own folder. Models are purged in TearDown, while the render interface is still alive.
class VisBuild : public ::testing::Test {
protected:
    void SetUp() override {
        Cvar_Set("zf_basepath", dir.Path().c_str());
        Cvar_Set("developer", 1);
    }
    void TearDown() override {
        zavModelManager::PurgeUnused();
        Cvar_Set("developer", 0);
        Cvar_Set("zf_basepath", "");
    }
    int Build(zavLumpFile &map, float spacing = S) { return zavVisBuilder::Build(map, spacing, host); }

    VisFakeRHI rhi;
    zavScratchDir dir;
    TestHost host;
};

TEST_F(VisBuild, ASmallSectorIsSampledAtItsCornersFromFiftySixViewsEach) {
    zavLumpFile map = LumpOf(WriteMap(SmallMap({Mesh(10, 10)})));
    ASSERT_EQ(Build(map), 1);
    // 3 points x (4 + 4 + 6 yaws) x 4 heights.
    EXPECT_EQ(rhi.clears, 3 * 14 * 4);
    // One progress step for each sample point, carrying the point, the number of points, the
    // sector and the number of sectors.
    ASSERT_EQ(host.progress.size(), 3u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(host.progress[static_cast<size_t>(i)], (std::array<int, 4>{i, 3, 0, 1}));
    }
    // Escape is looked for as the sector starts and before every view.
    EXPECT_EQ(host.polls, 1 + 168);
    // The first views stand at the first corner, from 20.48 up to 200.
    ASSERT_EQ(rhi.eyes.size(), 168u);
    // The four heights come one after another before the yaw changes, so views 0 to 3 share a
    // direction, and a new sample point starts every 14 * 4 = 56 views.
    const float heights[4] = {20.48f, 51.2f, 122.88f, 200.0f};
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(rhi.eyes[static_cast<size_t>(i)].x, 0.0f, 1e-3f);
        EXPECT_NEAR(rhi.eyes[static_cast<size_t>(i)].y, 0.0f, 1e-3f);
        EXPECT_NEAR(rhi.eyes[static_cast<size_t>(i)].z, heights[i], 1e-3f) << i;
    }
    EXPECT_NEAR(rhi.eyes[56].x, 20.0f, 1e-3f);  // the second corner
    // The program: uniforms set up once, the colour once per drawn placement.
    const auto &ints = rhi.manager.vistest.ints;
    ASSERT_GE(ints.size(), 2u);
    // The texture unit and the mask switch have to be set before anything is drawn, so they are
    // the first two entries.
    EXPECT_EQ(ints[0], (std::pair<std::string, int>{"uDiffuse", 0}));
    EXPECT_EQ(ints[1], (std::pair<std::string, int>{"uIsMasked", 0}));
}

// The usual heights are 20.48, 51.2, 122.88 and 200. With flag 0x40 and a ceiling of 100 the limit
// is 100 - 51.2 = 48.8, which leaves the first height alone and lowers the other three. A crawl
// flag replaces all four by one height, which cuts the views from 168 to 42.
TEST_F(VisBuild, SectorFlagsChooseTheEyeHeights) {
    const struct {
        const char *what;
        uint32_t flags;
        float ceiling;
        std::vector<float> heights;  // of the first yaw at the first corner
        int views;
    } cases[] = {
        {"crawl (0x80): one view at 12.8", 0x80, 256, {12.8f}, 3 * 14},
        {"crawl (0x100): one view at 12.8", 0x100, 256, {12.8f}, 3 * 14},
        {"low ceiling (0x40): at most 51.2 below it", 0x40, 100, {20.48f, 48.8f, 48.8f, 48.8f}, 3 * 14 * 4},
        {"low ceiling with crawl: crawl wins", 0xC0, 10, {12.8f}, 3 * 14},
        {"no flags: up to 200 whatever the ceiling", 0, 10, {20.48f, 51.2f, 122.88f, 200.0f}, 3 * 14 * 4},
    };
    for (const auto &c : cases) {
        // A new interface and host for each case, so that the clear count and the recorded eyes
        // start from nothing.
        VisFakeRHI fresh;
        TestHost h;
        writtenMap_s m = SmallMap({Mesh(10, 10)}, c.flags);
        for (writtenVertex3_s &v : m.vertices) {
            v.ceilingZ = c.ceiling;
        }
        zavLumpFile map = LumpOf(WriteMap(m));
        ASSERT_EQ(zavVisBuilder::Build(map, S, h), 1) << c.what;
        EXPECT_EQ(fresh.clears, c.views) << c.what;
        for (size_t i = 0; i < c.heights.size(); i++) {
            EXPECT_NEAR(fresh.eyes[i].z, c.heights[i], 1e-3f) << c.what << " view " << i;
        }
    }
}

TEST_F(VisBuild, ColoursInTheFrameMarkTheirPlacementsWhenInView) {
    // 0 and 2 near the sector, 1 beyond the view distance (4000 + the area's
    // first value), 3 near but never in the frame.
    zavLumpFile map = LumpOf(WriteMap(SmallMap({Mesh(10, 10), Mesh(9000, 0), Mesh(-50, 10), Mesh(10, -60)})));
    // All but the last placement have their colour in the frame, yet placement 1 must stay unset:
    // a colour counts only for a placement within the view distance.
    rhi.frame = {0xFF000000u, ColorOf(0), ColorOf(1), ColorOf(2), 0xFF000000u};
    ASSERT_EQ(Build(map), 1);
    const std::vector<std::string> rows = Rows(map);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 8u);
    // Bit i of the row belongs to placement i, lowest bit first, so 0 and 2 give 1 + 4 = 5.
    EXPECT_EQ(static_cast<uint8_t>(rows[0][0]), 0x5);  // placements 0 and 2
    EXPECT_EQ(rows[0].substr(1), std::string(7, '\0'));
}

// The view distance becomes 4000 + 6000 = 10000, which takes in the placement at 9000 that is out
// of reach while the area value is 0.
TEST_F(VisBuild, TheAreaValueWidensTheViewDistance) {
    writtenMap_s m = SmallMap({Mesh(9000, 0)});
    m.areas[0].values[0] = 6000.0f;
    zavLumpFile map = LumpOf(WriteMap(m));
    rhi.frame = {ColorOf(0)};
    ASSERT_EQ(Build(map), 1);
    EXPECT_EQ(static_cast<uint8_t>(Rows(map)[0][0]), 0x1);
}

TEST_F(VisBuild, SeeAllSectorsGetEveryBitWithoutDrawing) {
    // Either flag alone is enough. With 65 placements the row has two words, and the bits after
    // the last placement must stay clear.
    for (uint32_t flag : {0x2000u, 0x4000u}) {
        VisFakeRHI fresh;
        TestHost h;
        std::vector<writtenStaticMesh_s> meshes(65, Mesh(10, 10));
        zavLumpFile map = LumpOf(WriteMap(SmallMap(meshes, flag)));
        ASSERT_EQ(zavVisBuilder::Build(map, S, h), 1);
        EXPECT_EQ(fresh.clears, 0);
        const std::vector<std::string> rows = Rows(map);
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(rows[0].size(), 16u);  // 65 bits
        EXPECT_EQ(rows[0].substr(0, 8), std::string(8, '\xFF')) << flag;
        EXPECT_EQ(static_cast<uint8_t>(rows[0][8]), 0x1) << flag;  // bit 64, nothing beyond
        EXPECT_EQ(rows[0].substr(9), std::string(7, '\0')) << flag;
    }
}

// The flag 0x2000 fills the rows without drawing, so the sizes can be checked without any views.
// 64 placements still fit one word; the 65th adds a second.
TEST_F(VisBuild, RowSizeFollowsThePlacementCount) {
    const struct { int placements, rowBytes; } cases[] = {{1, 8}, {64, 8}, {65, 16}};
    for (const auto &c : cases) {
        std::vector<writtenStaticMesh_s> meshes(static_cast<size_t>(c.placements), Mesh(10, 10));
        zavLumpFile map = LumpOf(WriteMap(SmallMap(meshes, 0x2000)));
        ASSERT_EQ(Build(map), 1);
        ASSERT_EQ(Rows(map).size(), 1u);
        EXPECT_EQ(Rows(map)[0].size(), static_cast<size_t>(c.rowBytes)) << c.placements;
    }
}

// The added mesh of cell 2 comes between those of cells 0 and 3 and becomes number 1. The first
// row has that bit alone, 0x2. The second sector sees everything and shows that there are three
// placements, 0x7.
TEST_F(VisBuild, PlacementsAreNumberedAcrossCellsInMapOrder) {
    writtenMap_s m = SampleMap();  // meshes in cells 0 and 3, cell 1 a chunk of none
    m.cells[2].meshes = {Mesh(500, 600)};
    m.sectors[1].flags = 0x4000;
    zavLumpFile map = LumpOf(WriteMap(m));
    rhi.frame = {ColorOf(1)};  // the mesh of cell 2
    ASSERT_EQ(Build(map), 2);
    const std::vector<std::string> rows = Rows(map);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(static_cast<uint8_t>(rows[0][0]), 0x2);
    EXPECT_EQ(static_cast<uint8_t>(rows[1][0]), 0x7);
}

TEST_F(VisBuild, TranslucentAndWaterSurfacesMarkTheirPlacementWhenInView) {
    WriteAll(dir / "models/vis.zmat",
             "material glass { sort translucent }\nmaterial pool { sort water }\nmaterial stone { }\n");
    // Each model has a stone surface first and the named one second, so a single translucent or
    // water surface must be enough, wherever it stands in the model.
    for (const char *name : {"glass", "pool", "stone"}) {
        writtenModel_s model;
        model.nodes.resize(1);
        model.nodes[0].objects.push_back(
            writtenObject_s{{TriangleSurface("models/vis/stone"), TriangleSurface(std::string("models/vis/") + name)}});
        WriteAll(dir / (std::string("models/vis/") + name + ".bin"), WriteModel(model));
    }
    zavLumpFile map =
        LumpOf(WriteMap(SmallMap({Mesh(10, 10, "models/vis/glass.bin"), Mesh(10, 10, "models/vis/pool.bin"),
                                  Mesh(10, 10, "models/vis/stone.bin"), Mesh(9000, 0, "models/vis/glass.bin")})));
    ASSERT_EQ(Build(map), 1);  // the frame stays black
    // No colour is ever read back here, so the two set bits come from the surface kind alone.
    // Stone gets no bit without its colour, and the glass at 9000 gets none because it is beyond
    // the view distance.
    EXPECT_EQ(static_cast<uint8_t>(Rows(map)[0][0]), 0x3);
    // The materials came from this test's scratch folder and must not stay loaded for the next
    // test.
    materialManager.Release();
}

// Escape as the second of three sectors starts: the rows done are written
// (visibility.bin and out.map), and the log says that the build stopped and
// what was written. The log counts the sectors done as it goes.
TEST_F(VisBuild, EscapeAsASectorStartsWritesTheRowsDoneAndSaysSo) {
    writtenMap_s m = SampleMap();
    m.sectors.push_back(m.sectors[1]);
    for (writtenSector_s &s : m.sectors) {
        // Sectors of this kind are filled without drawing, so Escape is polled just once for each
        // sector, and poll number 1 is the start of the second.
        s.flags = 0x2000;
    }
    zavLumpFile map = LumpOf(WriteMap(m));
    host.escapeAt = 1;  // seen as the second sector starts
    zavPrintCapture prints;
    ASSERT_EQ(Build(map), 1);
    EXPECT_EQ(Rows(map).size(), 1u);
    EXPECT_EQ(host.polls, 2);
    EXPECT_TRUE(prints.Contains("buildvis: 3 sectors, ")) << prints.Text();
    EXPECT_TRUE(prints.Contains("buildvis: 1 of 3 sectors done")) << prints.Text();
    EXPECT_TRUE(prints.Contains("buildvis: Escape: stopped after 1 of 3 sectors; writing the rows done"))
        << prints.Text();
    EXPECT_TRUE(prints.Contains("buildvis: wrote visibility.bin: 1 rows (of 3 sectors) of 8 bytes")) << prints.Text();
    // visibility.bin holds the same rows file as its only block.
    zavLumpFile written = LumpOf(ReadAll(dir / "visibility.bin"));
    ASSERT_EQ(written.GetBlockCount(), 1);
    EXPECT_EQ(Rows(written, 0), Rows(map));

    // The command on the same map as a loose file: out.map with the row done.
    std::filesystem::create_directories(dir / "maps");
    {
        std::ofstream f(dir / "maps/m.map", std::ios::binary);
        f << WriteMap(m);
    }
    // Removed so that the file found below must come from the second build, and the poll count
    // starts again so that Escape falls at the same place.
    std::filesystem::remove(dir / "visibility.bin");
    host.polls = 0;
    zavVisBuilder::Run("maps/m.map", nullptr, host);
    ASSERT_TRUE(std::filesystem::exists(dir / "out.map"));
    EXPECT_TRUE(std::filesystem::exists(dir / "visibility.bin"));
    EXPECT_EQ(Rows(LumpOf(ReadAll(dir / "out.map"))).size(), 1u);
    EXPECT_TRUE(prints.Contains("buildvis: wrote out.map: maps/m.map with its visibility block of 1 rows"))
        << prints.Text();
}

// The game's own Escape check, on the session's events: an Escape pushed at
// the first progress step of the second sector (a large one) stops the build
// before its next view, long before the sector's other sample points; the
// first sector's row is kept, the second gets none.
class EscapeDuringSecondSector : public zavVisBuildHostLocal {
public:
    // Overrides the window and the progress but not EscapePressed, so the inherited check on the
    // event queue is the one under test. It keeps a reference to the render interface, which must
    // live longer than this host.
    explicit EscapeDuringSecondSector(const VisFakeRHI &rhi) : m_rhi(rhi) {}
    int WindowWidth() override { return 8; }
    int WindowHeight() override { return 4; }
    float WindowAspect() override { return 2.0f; }
    void ShowProgress(int point, int numPoints, int sector, int) override {
        // The index is the sector number, so the host suits maps of at most two sectors.
        steps[static_cast<size_t>(sector)]++;
        pointsOfSecond = sector == 1 ? numPoints : pointsOfSecond;
        if (sector == 1 && point == 0) {
            // Progress is reported after the views of a point are drawn, so the clear count taken
            // here already includes this point. A build that stops in time adds none to it.
            session.m_eventQueue.Post(gameEvent_s{ev_keydown, 27, 0, 0, 0});
            viewsAtPush = m_rhi.clears;
        }
    }

    int steps[2] = {0, 0};
    int pointsOfSecond = 0;
    int viewsAtPush = -1;

private:
    const VisFakeRHI &m_rhi;
};

TEST_F(VisBuild, AnEscapePushedDuringTheBuildStopsItBeforeTheNextView) {
    zavFakeInput input;
    // The Escape check may use the input system, so a fake one is put in for the build. The queue
    // is emptied too, since an event left by another test could stop the build early.
    zavInput *previous = inputSys;
    inputSys = &input;
    session.m_eventQueue.Clear();
    writtenMap_s m = SmallMap({Mesh(10, 10)});
    m.vertices.push_back({300, 0, 0, 256});
    m.vertices.push_back({0, 300, 0, 256});
    // The second sector shares corner 0 but reaches out to the two new vertices, 300 units away,
    // so it has many more sample points than the first.
    m.sectors.push_back(m.sectors[0]);
    m.sectors[1].v[1] = 3;
    m.sectors[1].v[2] = 4;
    zavLumpFile map = LumpOf(WriteMap(m));
    EscapeDuringSecondSector escapeHost(rhi);
    zavPrintCapture prints;
    const int rows = zavVisBuilder::Build(map, S, escapeHost);
    // Put back before the first ASSERT: a failing ASSERT leaves the function at once and the
    // global would then point to a local that is gone.
    inputSys = previous;

    ASSERT_EQ(rows, 1);
    EXPECT_EQ(Rows(map).size(), 1u);
    EXPECT_EQ(escapeHost.steps[0], 3);  // the first sector whole
    EXPECT_EQ(escapeHost.steps[1], 1);  // then one point of the second
    EXPECT_GT(escapeHost.pointsOfSecond, 10);
    EXPECT_EQ(rhi.clears, escapeHost.viewsAtPush) << "views drawn after Escape was pushed";
    // Three points of the first sector and one of the second, with 56 views each, make 224.
    EXPECT_EQ(rhi.clears, (3 + 1) * 56);
    EXPECT_TRUE(prints.Contains("buildvis: Escape: stopped after 1 of 2 sectors; writing the rows done"))
        << prints.Text();
    // The Escape was taken from the queue by the check and does not reach whatever reads events
    // next.
    EXPECT_TRUE(session.m_eventQueue.IsEmpty());
}

TEST_F(VisBuild, AnEarlierVisibilityBlockIsReplaced) {
    writtenMap_s m = SampleMap();
    m.visibility = true;
    // The old rows are all zero while the flag below asks for every bit, so a row that was kept
    // instead of replaced is easy to tell. The count of 8 blocks shows that no second visibility
    // block is added.
    m.visibilityRows = {std::string(1, '\x0'), std::string(1, '\x0')};
    for (writtenSector_s &s : m.sectors) {
        s.flags = 0x2000;
    }
    zavLumpFile map = LumpOf(WriteMap(m));
    ASSERT_EQ(map.GetBlockCount(), 8);
    ASSERT_EQ(Build(map), 2);
    EXPECT_EQ(map.GetBlockCount(), 8);
    const std::vector<std::string> rows = Rows(map);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(static_cast<uint8_t>(rows[0][0]), 0x3);
    // The other blocks are the input's.
    zavLumpFile before = LumpOf(WriteMap(m));
    for (int b = 0; b < 7; b++) {
        ASSERT_EQ(map.GetBlockSize(b), before.GetBlockSize(b)) << b;
        EXPECT_EQ(std::memcmp(map.GetBlock(b), before.GetBlock(b), static_cast<size_t>(map.GetBlockSize(b))), 0) << b;
    }
}

// All three cases end with -1 before any view is drawn. The map keeps its seven blocks and its
// size, and no visibility.bin appears, so a caller can still use the map as it was.
TEST_F(VisBuild, NothingIsAddedWithoutTheProgramOrPlacements) {
    const struct {
        const char *what;
        bool haveVistest;
        bool linkError;
        bool meshes;
    } cases[] = {
        {"no progs/vistest", false, false, true},
        {"progs/vistest does not link", true, true, true},
        {"no static meshes", true, false, false},
    };
    for (const auto &c : cases) {
        // The shader manager is shared by the cases, so both switches are set anew in each round.
        rhi.manager.haveVistest = c.haveVistest;
        rhi.manager.vistest.SetLinkError(c.linkError);
        writtenMap_s m =
            SmallMap(c.meshes ? std::vector<writtenStaticMesh_s>{Mesh(10, 10)} : std::vector<writtenStaticMesh_s>{});
        m.cells[0].noBlocks = false;
        const std::string bytes = WriteMap(m);
        zavLumpFile map = LumpOf(bytes);
        std::filesystem::remove(dir / "visibility.bin");
        EXPECT_EQ(Build(map), -1) << c.what;
        EXPECT_EQ(map.GetBlockCount(), 7) << c.what;
        EXPECT_EQ(map.GetSize(), static_cast<int>(bytes.size())) << c.what;
        EXPECT_FALSE(std::filesystem::exists(dir / "visibility.bin")) << c.what;
        EXPECT_EQ(rhi.clears, 0) << c.what;
    }
}

TEST_F(VisBuild, BadMapsAreRefusedWithAWarning) {
    // Makes one change to a good map and returns its blocks, so each case has a single fault and
    // the warning can be tied to it. Cases that a written map cannot express replace a block
    // directly instead.
    auto blocks = [](const std::function<void(writtenMap_s &)> &change) {
        writtenMap_s m = SampleMap();
        change(m);
        return MapBlocks(m);
    };
    const struct {
        const char *what;
        std::vector<std::string> blocks;
        const char *warning;
    } cases[] = {
        {"sector vertex out of range", blocks([](writtenMap_s &m) { m.sectors[0].v[2] = 9; }), "sector vertex"},
        {"negative sector vertex", blocks([](writtenMap_s &m) { m.sectors[1].v[0] = -1; }), "sector vertex"},
        {"sector area out of range", blocks([](writtenMap_s &m) { m.sectors[0].area = 2; }), "sector area"},
        {"no sectors", blocks([](writtenMap_s &m) { m.sectors.clear(); }), "no sectors"},
        {"fewer cell lumps than cells",
         [] {
             writtenMap_s m = SampleMap();
             std::vector<std::string> b = MapBlocks(m);
             // The sample map has four cells; two cell lumps leave the last two without an entry.
             b[5] = Lump({Lump({}), Lump({})});
             return b;
         }(),
         "invalid static meshes"},
        {"placement records too short",
         [] {
             writtenMap_s m = SampleMap();
             // Placement records are 88 bytes long. Records of 32 bytes must be refused before
             // their fields are read, or the reads would go past the end of the block.
             std::vector<std::string> b = MapBlocks(m);
             b[5] = Lump({Lump({Chunk(32, {std::string(32, '\0')}), Lump({TextChunk("a.bin")})}), Lump({}), Lump({}),
                          Lump({})});
             return b;
         }(),
         "invalid static mesh cell"},
        {"fewer names than placements",
         [] {
             writtenMap_s m = SampleMap();
             std::vector<std::string> b = MapBlocks(m);
             b[5] = Lump({Lump({Chunk(88, {std::string(88, '\0'), std::string(88, '\0')}), Lump({TextChunk("a.bin")})}),
                          Lump({}), Lump({}), Lump({})});
             return b;
         }(),
         "invalid static mesh cell"},
        {"an empty name block",
         [] {
             writtenMap_s m = SampleMap();
             std::vector<std::string> b = MapBlocks(m);
             b[5] = Lump(
                 {Lump({Chunk(88, {std::string(88, '\0')}), Lump({std::string()})}), Lump({}), Lump({}), Lump({})});
             return b;
         }(),
         "invalid static mesh name"},
        {"geometry is no lump",
         [] {
             std::vector<std::string> b = MapBlocks(SampleMap());
             b[3] = "garbage!";
             return b;
         }(),
         "invalid geometry"},
        {"grid missing",
         [] {
             std::vector<std::string> b = MapBlocks(SampleMap());
             // Keeps blocks 0 to 3, so the grid and what follows it are gone.
             b.resize(4);
             return b;
         }(),
         "invalid grid"},
    };
    for (const auto &c : cases) {
        const std::string bytes = Lump(c.blocks);
        zavLumpFile map = LumpOf(bytes);
        zavPrintCapture prints;
        EXPECT_EQ(Build(map), -1) << c.what;
        EXPECT_TRUE(prints.Contains(std::string("invalid map (") + c.warning)) << c.what << ": " << prints.Text();
        EXPECT_EQ(map.GetSize(), static_cast<int>(bytes.size())) << c.what;
        // The checks come before the drawing, so a bad map costs no views, and the size above
        // shows that the map is left as it was.
        EXPECT_EQ(rhi.clears, 0) << c.what;
    }
}

// The name is sixteen letters with no closing zero, so the reader has to stop at the size of the
// block. No such model exists, but the placement still has its number and colour, and it is marked
// when that colour is in the frame.
TEST_F(VisBuild, AnUnterminatedModelNameStopsAtItsBlock) {
    writtenMap_s m = SmallMap({});
    std::vector<std::string> b = MapBlocks(m);
    writtenStaticMesh_s mesh = Mesh(10, 10);
    b[5] = Lump({Lump(
        {Chunk(88, {WriteStaticMesh(mesh)}), Lump({std::string("\1\0\0\0\x10\0\0\0", 8) + std::string(16, 'x')})})});
    zavLumpFile map = LumpOf(Lump(b));
    rhi.frame = {ColorOf(0)};
    ASSERT_EQ(Build(map), 1);
    EXPECT_EQ(static_cast<uint8_t>(Rows(map)[0][0]), 0x1);
}

// ---------------------------------------------------------------------------
// The command

class VisCommand : public VisBuild {
protected:
    // Puts the test host in the place the command takes its host from, runs the line and puts the
    // old one back, so that the global does not point into a finished test. Returns what was
    // printed.
    std::string Execute(const std::string &line) {
        zavPrintCapture prints;
        zavVisBuildHost *previous = visBuildHost;
        visBuildHost = &host;
        Cmd_Execute(line.c_str());
        visBuildHost = previous;
        return prints.Text();
    }
};

// One argument too few or too many must print the usage line and nothing else, and must not start
// a build. The same map with a single argument then does write out.map, which shows that the map
// itself was usable.
TEST_F(VisCommand, TakesOneOrTwoArguments) {
    zavTools_LinkCommands();
    WriteAll(dir / "maps/a.map", WriteMap(SmallMap({Mesh(10, 10)})));
    for (const char *line : {"buildvis", "buildvis maps/a.map 3 extra"}) {
        EXPECT_EQ(Execute(line), "buildvis <file.map> [spacing (default = 3)]\n") << line;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out.map"));
    EXPECT_EQ(Execute("buildvis maps/a.map").find("buildvis <"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir / "out.map"));
}

TEST_F(VisCommand, WritesTheMapWithItsRowsAndTheRowsAlone) {
    const std::string bytes = WriteMap(SmallMap({Mesh(10, 10)}));
    WriteAll(dir / "maps/a.map", bytes);
    rhi.frame = {ColorOf(0)};
    Execute("buildvis maps/a.map");
    zavLumpFile out = LumpOf(ReadAll(dir / "out.map"));
    // The seven input blocks are carried over byte for byte and the rows come as an eighth.
    // Placement 0 is in the frame and in view, so the row is one word with its lowest bit set.
    ASSERT_EQ(out.GetBlockCount(), 8);
    zavLumpFile in = LumpOf(bytes);
    for (int b = 0; b < 7; b++) {
        EXPECT_EQ(std::memcmp(out.GetBlock(b), in.GetBlock(b), static_cast<size_t>(in.GetBlockSize(b))), 0) << b;
    }
    EXPECT_EQ(Rows(out), (std::vector<std::string>{std::string("\1\0\0\0\0\0\0\0", 8)}));
    zavLumpFile bin = LumpOf(ReadAll(dir / "visibility.bin"));
    ASSERT_EQ(bin.GetBlockCount(), 1);
    EXPECT_EQ(Rows(bin, 0), Rows(out));
    // The input is left alone.
    EXPECT_EQ(ReadAll(dir / "maps/a.map"), bytes);
}

// Neither output is written through a link at its name (the player's save
// waits behind it): the command warns and the save keeps its bytes.
TEST_F(VisCommand, NoOutputIsWrittenThroughALink) {
    WriteAll(dir / "maps/a.map", WriteMap(SmallMap({Mesh(10, 10)})));
    // One name is linked in each round while the other output can be written, so both are checked
    // on their own.
    for (const std::string name : {"out.map", "visibility.bin"}) {
        SCOPED_TRACE(name);
        zavLinkTrap trap(dir.Path());
        trap.LinkFile(name);
        const std::string printed = Execute("buildvis maps/a.map");
        EXPECT_TRUE(trap.Untouched());
        EXPECT_NE(printed.find("refusing " + name + ": it is a link: files are not written through links"),
                  std::string::npos)
            << printed;
        // Removes the link and not the file behind it, which leaves a clear folder for the next
        // round.
        std::filesystem::remove(dir / name);
    }
}

TEST_F(VisCommand, TheSecondArgumentCountsInUnitsOf10_24) {
    // A 300-unit triangle has more sample points at 3 x 10.24 than at 6 x 10.24.
    writtenMap_s m = SmallMap({Mesh(10, 10)});
    m.vertices = {{0, 0, 0, 256}, {300, 0, 0, 256}, {0, 300, 0, 256}};
    WriteAll(dir / "maps/a.map", WriteMap(m));
    const zavVec3 corners[3] = {zavVec3(0, 0, 0), zavVec3(300, 0, 0), zavVec3(0, 300, 0)};
    const struct {
        const char *line;
        float spacing;
    } cases[] = {{"buildvis maps/a.map", 30.72f}, {"buildvis maps/a.map 3", 30.72f}, {"buildvis maps/a.map 6", 61.44f}};
    for (const auto &c : cases) {
        // The host collects the steps of all three runs, so it is emptied to make entry 0 belong
        // to this one.
        host.progress.clear();
        Execute(c.line);
        zavArray<zavVec3> points;
        zavVisBuilder::SamplePoints(corners, c.spacing, points);
        ASSERT_FALSE(host.progress.empty()) << c.line;
        // The second value of a step is the number of sample points. It is compared with what
        // SamplePoints gives for the expected spacing: 3 * 10.24 = 30.72 without an argument, 6 *
        // 10.24 = 61.44 for 6.
        EXPECT_EQ(host.progress[0][1], static_cast<int>(points.Length())) << c.line;
    }
}

TEST_F(VisCommand, NoSpacingAboveZeroIsTheUsageLine) {
    WriteAll(dir / "maps/a.map", WriteMap(SmallMap({Mesh(10, 10)})));
    // Zero, a word and a negative number are all turned away before the map is built. A spacing
    // that is not above zero would give the subdivision no length at which to stop.
    for (const char *line : {"buildvis maps/a.map 0", "buildvis maps/a.map abc", "buildvis maps/a.map -2"}) {
        EXPECT_EQ(Execute(line), "buildvis <file.map> [spacing (default = 3)]\n") << line;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.map")) << line;
    }
}

// Each way to fail has its own reason: not found, empty, not a map, and a name that leaves the
// base path. The files are checked after all four runs, so none of them may have written an
// output.
TEST_F(VisCommand, MissingEmptyOrBrokenFilesWriteNothingAndSayWhy) {
    WriteAll(dir / "maps/empty.map", "");
    WriteAll(dir / "maps/junk.map", "this is no lump file at all");
    const struct {
        const char *line;
        const char *reason;
    } cases[] = {
        {"buildvis maps/none.map",
         "buildvis: nothing written: the map maps/none.map was not found under the base path (it is read as a loose "
         "file, never from the packages)\n"},
        {"buildvis maps/empty.map", "buildvis: nothing written: the map maps/empty.map is empty\n"},
        {"buildvis maps/junk.map", "buildvis: nothing written: maps/junk.map is not a map\n"},
        {"buildvis ../outside.map", "buildvis: nothing written: the map ../outside.map was refused\n"},
    };
    for (const auto &c : cases) {
        const std::string printed = Execute(c.line);
        EXPECT_NE(printed.find(c.reason), std::string::npos) << c.line << " printed " << printed;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out.map"));
    EXPECT_FALSE(std::filesystem::exists(dir / "visibility.bin"));
}

// A build that adds nothing still ends with out.map, and it must be the input byte for byte. There
// are no rows, so visibility.bin is not made.
TEST_F(VisCommand, WithoutTheProgramOutMapIsTheInput) {
    const std::string bytes = WriteMap(SmallMap({Mesh(10, 10)}));
    WriteAll(dir / "maps/a.map", bytes);
    rhi.manager.haveVistest = false;
    Execute("buildvis maps/a.map");
    EXPECT_EQ(ReadAll(dir / "out.map"), bytes);
    EXPECT_FALSE(std::filesystem::exists(dir / "visibility.bin"));
}

// ---------------------------------------------------------------------------
// A real build on OpenGL

const char *const VISTEST_VERT =
    "#attrib 0\n"
    "#attrib 1\n"
    "uniform mat4 uProjectionMatrix;\n"
    "uniform mat4 uModelViewMatrix;\n"
    "varying vec2 out_texcoord;\n"
    "void main() {\n"
    "    gl_Position = uProjectionMatrix * uModelViewMatrix * vec4(attribPosition, 1.0);\n"
    "    out_texcoord = attribTexCoord;\n"
    "}\n";

// Writes the placement's colour unchanged, without light or texture, because a pixel must read
// back as exactly the id's bytes. The texture matters for masked surfaces alone: where its alpha
// is below a half the pixel is dropped and whatever lies behind shows through.
const char *const VISTEST_FRAG =
    "uniform sampler2D uDiffuse;\n"
    "uniform int uIsMasked;\n"
    "uniform vec3 uVisColor;\n"
    "varying vec2 out_texcoord;\n"
    "void main() {\n"
    "    if (uIsMasked == 1 && texture2D(uDiffuse, out_texcoord).a < 0.5) {\n"
    "        discard;\n"
    "    }\n"
    "    gl_FragColor = vec4(uVisColor, 1.0);\n"
    "}\n";

// A closed box of half-size h about the origin, every face in both windings.
std::string BoxModel(float h, const std::string &material) {
    writtenSurface_s s;
    s.material = material;
    for (int i = 0; i < 8; i++) {
        // The three low bits of i choose the sign of x, y and z: vertex 5 is binary 101 and lies
        // at (h, -h, h).
        s.vertices.push_back(testVertex{(i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h, 0, 0, 0, 0, 1});
    }
    // Each face names its corners going around the edge, which the split below relies on: {0, 2,
    // 6, 4} is the side at x = -h.
    const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    for (const auto &q : faces) {
        for (int tri : {0, 1}) {
            // Splits the face along the line from its first to its third corner: corners 0, 1, 2
            // and then 0, 2, 3. Each triangle is added again in reverse order, so the box is
            // closed from either side, whichever winding is culled.
            const int a = q[0], b = q[1 + tri], c = q[2 + tri];
            s.indices.insert(s.indices.end(), {a, b, c, a, c, b});
        }
    }
    writtenModel_s m;
    m.nodes.resize(1);
    m.nodes[0].objects.push_back(writtenObject_s{{s}});
    return WriteModel(m);
}

// The bounds are relative to the origin and not moved by x, y and z. They are meant to enclose the
// model, so h must be at least the half size the model was built with.
writtenStaticMesh_s BoxAt(float x, float y, float z, float h, const std::string &model) {
    writtenStaticMesh_s m = Mesh(x, y, model);
    m.origin[2] = z;
    for (int i = 0; i < 3; i++) {
        m.boundsMin[i] = -h;
        m.boundsMax[i] = h;
    }
    return m;
}

TEST(VisBuildGL, HiddenPlacementsStayUnseen) {
    GLWindow gl(64, 48);
    // A machine without a display or driver cannot run this, so the test is skipped there instead
    // of failing.
    if (!gl.ok) {
        ZAV_SKIP() << "no OpenGL context: " << gl.why;
    }
    zavScratchDir dir;
    Cvar_Set("zf_basepath", dir.Path().c_str());
    Cvar_Set("developer", 1);
    // The program is read from loose files, so developer must already be 1 and the base path set.
    WriteAll(dir / "progs/vistest.vert", VISTEST_VERT);
    WriteAll(dir / "progs/vistest.frag", VISTEST_FRAG);
    WriteAll(dir / "models/gl.zmat", "material glass { sort translucent }\n");
    WriteAll(dir / "models/gl/wall.bin", BoxModel(40, "models/gl/stone"));
    WriteAll(dir / "models/gl/small.bin", BoxModel(5, "models/gl/stone"));
    WriteAll(dir / "models/gl/glass.bin", BoxModel(5, "models/gl/glass"));
    {
        // 0: a big box; 1: a small one inside it; 2: one beyond the view
        // distance; 3: glass inside the big box; 4: a small box in the open.
        writtenMap_s m =
            SmallMap({BoxAt(200, 0, 40, 40, "models/gl/wall.bin"), BoxAt(200, 0, 40, 5, "models/gl/small.bin"),
                      BoxAt(9000, 0, 0, 5, "models/gl/small.bin"), BoxAt(200, 0, 40, 5, "models/gl/glass.bin"),
                      BoxAt(-150, -150, 20, 10, "models/gl/small.bin")});
        m.vertices = {{0, 0, 0, 256}, {40, 0, 0, 256}, {0, 40, 0, 256}};
        zavLumpFile map = LumpOf(WriteMap(m));
        TestHost host;
        // The frame is now read from a real window, so the size has to be the one the context was
        // opened with.
        struct : TestHost {
            int WindowWidth() override { return 64; }
            int WindowHeight() override { return 48; }
            float WindowAspect() override { return 64.0f / 48.0f; }
        } glHost;
        ASSERT_EQ(zavVisBuilder::Build(map, S, glHost), 1);
        const std::vector<std::string> rows = Rows(map);
        ASSERT_EQ(rows.size(), 1u);
        // 1 + 8 + 16 = 25, or 0x19. The small box is hidden by the walls around it and never
        // leaves a pixel. The glass stands in the same place but is marked for being in view,
        // without its colour having to show.
        EXPECT_EQ(static_cast<uint8_t>(rows[0][0]), 0x19);  // 0, 3 and 4
    }
    // The models hold buffers of the OpenGL context, so they are purged while the window is still
    // open; it closes at the end of the function.
    zavModelManager::PurgeUnused();
    materialManager.Release();
    Cvar_Set("developer", 0);
    Cvar_Set("zf_basepath", "");
}

}  // namespace
