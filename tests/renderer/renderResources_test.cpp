// Textures and the render-resource manager on a recording render state:
// the texture cache, counted lifetimes and the built-in resources.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fakeRHI.h"
#include "framework/dataTestSupport.h"
#include "framework/memHeap.h"
#include "renderer/font.h"
#include "renderer/image.h"
#include "renderer/material.h"
#include "renderer/materialManager.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "rendererFixtures.h"
#include "rhi/rhiShader.h"
#include "support/collidingNames.h"
#include "support/fakeRHIResources.h"
#include "support/fatalCapture.h"
#include "support/frameworkFakes.h"
#include "support/heapHolds.h"

namespace {

// Runs texture caching, reference counts and the built-in render resources against a FakeRHI,
// which records textures, render targets, compiled programs, binds and draws instead of using a
// GPU. Tests put files into a MountedPak or create textures directly, call the global
// renderResources, then compare the returned pointers with what the fake recorded. That manager
// outlives each test while the fake does not, so TearDown empties it, and tests that count things
// clear the records or start from a fresh Init. Nearby tests cover the name-to-chain functions,
// the resource list shared with materials and shader programs, the heap that owns the blocks, and
// the heap overlay's drawing.
class RenderResources : public ::testing::Test {
protected:
    // GoogleTest calls TearDown before it destroys the fixture, so rhi is still alive while the
    // manager lets its textures go. It also runs after a failed ASSERT, and after a test that has
    // already called Release itself.
    void TearDown() override { renderResources.Release(); }
    FakeRHI rhi;
};

// Texture and material names come from packages: names picked to share one
// value of the engine's old hash spread over the chains as any names do.
TEST(RenderResourceBuckets, NamesPickedToCollideSpreadOut) {
    const std::vector<std::string> names = zavColliding::Names(1024, "textures/", ".png");
    // The premise of the test: without a shared old hash value, a good spread would prove nothing.
    // Only the first and last names are compared.
    ASSERT_EQ(zavColliding::OldHash(names.front()), zavColliding::OldHash(names.back()));
    const struct {
        const char *table;
        // A function pointer lets both tables run through the same checks, each against its own
        // chain count.
        int (*bucket)(const char *);
        int count;
    } tables[] = {
        {"textures", zavRenderResources::Bucket, zavRenderResources::TEXTURE_BUCKETS},
        {"materials", zavMaterialManager::Bucket, zavMaterialManager::MATERIAL_BUCKETS},
    };
    for (const auto &t : tables) {
        std::set<int> used;
        for (const std::string &name : names) {
            // The result serves as an index, so it must lie in 0 to count - 1 and be the same on
            // each call; otherwise a cached name would be looked for in the wrong chain.
            const int b = t.bucket(name.c_str());
            ASSERT_GE(b, 0) << t.table;
            ASSERT_LT(b, t.count) << t.table;
            ASSERT_EQ(t.bucket(name.c_str()), b) << t.table << ": the same name, the same chain";
            used.insert(b);
        }
        // 1024 names over 2048 chains fill about 810 of them by chance.
        EXPECT_GE(used.size(), 700u) << t.table;
    }
}

TEST(RenderResourceBuckets, OwnerlessNodeIsAFault) {
    zavLinkList<zavResource> head;
    zavLinkList<zavResource> stray;
    // No owner was given to stray, so the walk in Find reaches a node whose Get is NULL and must
    // stop there instead of comparing a name through it.
    stray.AddToEnd(head);
    EXPECT_FATAL(zavDataResource::Find(head, "x"), "Assertion failed: it.Get() != NULL");
    // With the node unlinked the same lookup on the now empty list simply returns null, so the
    // fault above came from the node and not from the name or the head.
    stray.Remove();
    EXPECT_EQ(zavDataResource::Find(head, "x"), nullptr);
}

// Textures, materials and shader programs share one list kind: whatever adds
// to it, a name cached twice resolves to the newest until that one goes.
TEST_F(RenderResources, ANameCachedTwiceResolvesToTheNewest) {
    using Make = std::function<zavResource *(zavLinkList<zavResource> &, const char *)>;
    // One row per resource kind; make constructs an object that links itself into the given list,
    // and the caller owns the pointer.
    struct Case {
        const char *kind;
        Make make;
    };
    const Case cases[] = {
        {"texture", [](zavLinkList<zavResource> &head,
                       const char *name) { return new zavTexture(4, 4, RHI_PF_RGBA, RHI_IF_RGBA8, 1, 1, head, name); }},
        {"material", [](zavLinkList<zavResource> &head, const char *name) { return new zavMaterial(head, name); }},
        {"shader program",
         [](zavLinkList<zavResource> &head, const char *name) { return new zavFakeRHIShader(head, name); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // Declared before the three owners, so it is destroyed after them and their nodes never
        // point at a dead head.
        zavLinkList<zavResource> head;
        std::unique_ptr<zavResource> older(c.make(head, "progs/x"));
        // A different name linked between the two equal ones, so Find has to compare names and
        // cannot just return the latest node.
        std::unique_ptr<zavResource> other(c.make(head, "progs/y"));
        std::unique_ptr<zavResource> newer(c.make(head, "progs/x"));
        EXPECT_EQ(zavDataResource::Find(head, "progs/x"), newer.get());
        EXPECT_EQ(zavDataResource::Find(head, "progs/y"), other.get());
        // Names are matched with case, and a null name on the next line is a plain miss.
        EXPECT_EQ(zavDataResource::Find(head, "progs/X"), nullptr);
        EXPECT_EQ(zavDataResource::Find(head, nullptr), nullptr);
        // Destroying an object takes its node out of the list, which uncovers the older entry of
        // the same name: progs/x goes from newer to older to null as each is reset.
        newer.reset();
        EXPECT_EQ(zavDataResource::Find(head, "progs/x"), older.get());
        older.reset();
        EXPECT_EQ(zavDataResource::Find(head, "progs/x"), nullptr);
        other.reset();
        EXPECT_TRUE(head.IsEmpty());
    }
}

TEST_F(RenderResources, CacheLoadsOnceByExactName) {
    // Two of the names differ only in case and hold pictures of different sizes, so folding the
    // case would give the wrong texture.
    MountedPak pak({{"tex/rgb.tga", SolidTGA(3, 5, 24, 10, 20, 30)},
                    {"tex/RGB.tga", SolidTGA(2, 2, 24, 1, 2, 3)},
                    {"tex/rgba.tga", SolidTGA(4, 4, 32, 1, 2, 3, 4)}});
    ASSERT_TRUE(pak.ok);
    zavTexture *a = renderResources.CacheTexture("tex/rgb.tga", RHI_WRAP_CLAMP, RHI_FILTER_NEAREST);
    ASSERT_NE(a, nullptr);
    // A hit returns the existing texture and ignores the new wrap and filter arguments; the checks
    // on t below still find the clamp and nearest values of the first request.
    EXPECT_EQ(renderResources.CacheTexture("tex/rgb.tga", 3, 1), a);
    EXPECT_EQ(rhi.texturesMade.size(), 1u);
    // The picture's own size is kept beside the padded one: 3 x 5 stays the original size while
    // the texture becomes 4 x 8.
    EXPECT_EQ(a->OrigWidth(), 3);
    EXPECT_EQ(a->OrigHeight(), 5);
    EXPECT_EQ(a->Width(), 4);  // TGA pictures are padded to powers of two
    EXPECT_EQ(a->Height(), 8);
    // CacheTexture hands out a plain pointer without counting it; a count begins only when a
    // zavRefPtr takes the texture.
    EXPECT_EQ(a->RefCount(), 0);
    FakeRHITexture *t = rhi.texturesMade[0];
    EXPECT_TRUE(t->createdWithPixels);
    EXPECT_EQ(t->Wrap(), RHI_WRAP_CLAMP);
    EXPECT_EQ(t->Filter(), RHI_FILTER_NEAREST);
    EXPECT_EQ(t->PixelFormat(), RHI_PF_RGB);
    EXPECT_EQ(t->InternalFormat(), RHI_IF_RGB8);
    EXPECT_EQ(t->Width(), 4);
    // Stops the test before the three reads below could run past the end of a short buffer.
    ASSERT_GE(t->contents.size(), 3u);
    EXPECT_EQ(t->contents[0], 10);
    EXPECT_EQ(t->contents[1], 20);
    EXPECT_EQ(t->contents[2], 30);

    zavTexture *upper = renderResources.CacheTexture("tex/RGB.tga", 1, 1);
    ASSERT_NE(upper, nullptr);
    EXPECT_NE(upper, a);

    zavTexture *rgba = renderResources.CacheTexture("tex/rgba.tga", 1, 1);
    ASSERT_NE(rgba, nullptr);
    // The pixel format follows the file's depth: the 24-bit picture above became RGB, this 32-bit
    // one becomes RGBA.
    EXPECT_EQ(rhi.texturesMade.back()->PixelFormat(), RHI_PF_RGBA);
    EXPECT_EQ(rhi.texturesMade.back()->InternalFormat(), RHI_IF_RGBA8);
}

TEST_F(RenderResources, MissingFileIsNullEveryTimeAndCachesNothing) {
    // The second pass shows that the first miss left no entry behind that a later request could
    // find.
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(renderResources.CacheTexture("tex/none.tga", 1, 1), nullptr);
    }
    EXPECT_EQ(renderResources.FindTexture("tex/none.tga"), nullptr);
    EXPECT_TRUE(rhi.texturesMade.empty());
}

// Pictures a mod can ship damaged: each is a warning naming the file and a
// missing texture (materials then bind the default one), never the end of
// the program; the next request tries again and says so again.
TEST_F(RenderResources, DamagedPicturesAreMissingWithAWarning) {
    zavImage solid;
    solid.Alloc(16, 16);
    std::string png;
    // If no temporary file can be opened, png stays empty and the size check after this block ends
    // the test.
    if (FILE *f = std::tmpfile()) {
        ASSERT_TRUE(solid.WritePNG(f));
        // After writing, the file position equals the length of the PNG; rewind then lets the same
        // handle read it back.
        png.resize(static_cast<size_t>(std::ftell(f)));
        std::rewind(f);
        ASSERT_EQ(std::fread(&png[0], 1, png.size(), f), png.size());
        std::fclose(f);
    }
    ASSERT_GT(png.size(), 60u);
    // A TGA header claiming 65535 x 65535 true-colour pixels, and six bytes.
    const std::string huge = std::string("\0\0\2\0\0\0\0\0\0\0\0\0\xff\xff\xff\xff\x18\0", 18) + "pixels";
    std::string cutTga = SolidTGA(8, 8, 32, 1, 2, 3);
    // The header stays whole and still promises 8 x 8 pixels, but the data ends five bytes early.
    cutTga.resize(cutTga.size() - 5);
    MountedPak pak({{"gfx/crosshair.png", png.substr(0, png.size() / 2)},
                    {"gfx/whole.png", png},
                    {"textures/huge.tga", huge},
                    {"textures/cut.tga", cutTga}});
    ASSERT_TRUE(pak.ok);
    const struct {
        const char *name;
        const char *warning;
    } cases[] = {
        {"gfx/crosshair.png", "zavImage::LoadPNG: gfx/crosshair.png: "},
        {"textures/huge.tga", "zavImage::LoadTGA: textures/huge.tga has a bad size (-1 x -1)"},
        {"textures/cut.tga", "zavImage::LoadTGA: textures/cut.tga is truncated"},
    };
    for (const auto &c : cases) {
        for (int i = 0; i < 2; i++) {
            // A fresh capture for each pass, so the second warning has to come from the second
            // request and cannot be left over from the first.
            zavPrintCapture prints;
            zavTexture *t = nullptr;
            // zavCatchFatal returns this marker text when the call ends normally; t is set through
            // the reference capture so that the result can be checked afterwards.
            EXPECT_EQ(zavCatchFatal([&] { t = renderResources.CacheTexture(c.name, 1, 1); }), "<no fatal error>");
            EXPECT_EQ(t, nullptr) << c.name;
            EXPECT_TRUE(prints.Contains(c.warning)) << c.name << ": " << zavPrintCapture::Text();
        }
        EXPECT_EQ(renderResources.FindTexture(c.name), nullptr);
    }
    EXPECT_TRUE(rhi.texturesMade.empty());
    // The counterpart of the half file: the same PNG bytes uncut do load, so the failure above
    // comes from the cut and not from how the picture was made.
    EXPECT_NE(renderResources.CacheTexture("gfx/whole.png", 1, 1), nullptr);
}

TEST_F(RenderResources, CreateAlwaysMakesANewTextureFoundNewestFirst) {
    zavTexture *first = renderResources.CreateTexture("_scratch", 8, 4, RHI_PF_RGBA, RHI_IF_RGBA16F, 1, 2);
    zavTexture *second = renderResources.CreateTexture("_scratch", 16, 16, RHI_PF_RGB, RHI_IF_RGB8, 1, 2);
    EXPECT_NE(first, second);
    // No file of this name is mounted; CacheTexture finds the created texture by name before it
    // needs one, and of the two it gets the newest.
    EXPECT_EQ(renderResources.CacheTexture("_scratch", 1, 1), second);
    EXPECT_EQ(first->Width(), 8);
    EXPECT_EQ(first->OrigHeight(), 4);
    FakeRHITexture *t = rhi.texturesMade[0];
    // CreateTexture only reserves the size and format, unlike the textures loaded from files,
    // which are created with pixels.
    EXPECT_FALSE(t->createdWithPixels);
    EXPECT_EQ(t->InternalFormat(), RHI_IF_RGBA16F);
    EXPECT_EQ(t->Filter(), 2);
}

TEST_F(RenderResources, LastReleaseLeavesTheCacheAndTheNextRequestReloads) {
    MountedPak pak({{"tex/once.tga", SolidTGA(2, 2, 24, 1, 1, 1)}});
    {
        zavRefPtr<zavTexture> held = renderResources.CacheTexture("tex/once.tga", 1, 1);
        ASSERT_NE(held.Get(), nullptr);
        // Taking the pointer into held raises the count from 0 to 1, and the copy below makes it
        // 2. At the end of the block both go, and the drop to 0 deletes the texture.
        EXPECT_EQ(held->RefCount(), 1);
        zavRefPtr<zavTexture> again = held;
        EXPECT_EQ(held->RefCount(), 2);
        again = held.Get();  // the same object: nothing changes
        EXPECT_EQ(held->RefCount(), 2);
        EXPECT_EQ(rhi.LiveTextures(), 1);
    }
    EXPECT_EQ(renderResources.FindTexture("tex/once.tga"), nullptr);
    EXPECT_EQ(rhi.LiveTextures(), 0);  // the GPU texture went with it
    EXPECT_NE(renderResources.CacheTexture("tex/once.tga", 1, 1), nullptr);
    // One texture from before the release and one from the reload: the second request really read
    // the file again.
    EXPECT_EQ(rhi.texturesMade.size(), 2u);
}

// Textures and materials are blocks of the "render" heap, which nothing
// purges: they outlive the purges of shutdown and of every frame, and the
// last release frees them, also when it comes after "static" has gone.
TEST_F(RenderResources, TexturesAndMaterialsAreBlocksOfTheRenderHeap) {
    // Taken before either object exists, so the last check can demand that every byte they added
    // is given back.
    const int64_t before = zavHeap::Usage(&g_heapRender);
    zavRefPtr<zavTexture> texture = renderResources.CreateTexture("_inHeap", 4, 4, RHI_PF_RGBA, RHI_IF_RGBA8, 1, 1);
    zavRefPtr<zavMaterial> material = materialManager.CreateFromText("material m { }", "m");
    ASSERT_NE(texture.Get(), nullptr);
    ASSERT_NE(material.Get(), nullptr);
    const struct {
        const char *what;
        // dynamic_cast to void pointer yields the start of the complete object, which is the
        // address the heap gave out; a pointer to a base class could lie inside the block.
        void *block;
    } cases[] = {{"texture", dynamic_cast<void *>(texture.Get())}, {"material", dynamic_cast<void *>(material.Get())}};
    zavPurge(&g_heapModel);
    zavPurge(&g_heapAuto);
    for (const auto &c : cases) {
        EXPECT_TRUE(HeapHolds(&g_heapRender, c.block)) << c.what;
        EXPECT_FALSE(HeapHolds(&g_heapStatic, c.block)) << c.what;
        EXPECT_EQ(zavHeap::GetBlock(c.block, __FILE__, __LINE__)->heap, &g_heapRender) << c.what;
    }
    // A lower bound only, since the heap may also count block overhead and whatever else the two
    // objects allocate there.
    EXPECT_GE(zavHeap::Usage(&g_heapRender), before + static_cast<int64_t>(sizeof(zavTexture) + sizeof(zavMaterial)));
    // Clearing the pointers drops the last references and deletes both objects. From here on
    // c.block is just an address to look up and must not be read through.
    texture = nullptr;
    material = nullptr;
    for (const auto &c : cases) {
        EXPECT_FALSE(HeapHolds(&g_heapRender, c.block)) << c.what;
    }
    EXPECT_EQ(zavHeap::Usage(&g_heapRender), before);
}

TEST_F(RenderResources, BindBindsTheGPUTexture) {
    zavTexture *t = renderResources.CreateTexture("_bind", 4, 4, 0, 0, 1, 1);
    zavTexture::Bind(t);
    // Binding null must do nothing: the record still holds the one bind of t.
    zavTexture::Bind(nullptr);
    ASSERT_EQ(rhi.textureBinds.size(), 1u);
    EXPECT_EQ(rhi.textureBinds[0], t->RHITexture());
}

TEST_F(RenderResources, InitBuildsTheBuiltIns) {
    rhi.windowWidth = 800;
    rhi.windowHeight = 600;
    MountedPak pak({{"textures/special/refractionmap.png", ""}});  // present but empty: no texture
    // The first frame's part: the programs wait until it is shown.
    renderResources.InitFirstFrame();
    zavRenderResources &r = renderResources;
    EXPECT_TRUE(rhi.shaders.compiled.empty());
    EXPECT_EQ(r.sunspotProgram, nullptr);
    renderResources.InitPrograms();

    struct Case {
        zavTexture *texture;
        const char *name;
        int w, h, pf, inf, wrap, filter;
    };
    const Case cases[] = {
        {r.defaultTexture, "_default", 64, 64, 0, 0, 1, 1},
        {r.whiteTexture, "_white", 4, 4, 0, 0, 1, 1},
        {r.wireframeTexture, "_wireframeMesh", 4, 4, 0, 0, 1, 1},
        {r.wireframeSelectedTexture, "_wireframeMeshSelected", 4, 4, 0, 0, 1, 1},
        {r.shadowTexture, "_simpleShadow", 16, 16, 1, 1, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.texture, nullptr);
        EXPECT_STREQ(c.texture->Name(), c.name);
        // The manager's own field is the single holder; looking the texture up by name does not
        // add to the count.
        EXPECT_EQ(c.texture->RefCount(), 1);
        EXPECT_EQ(r.FindTexture(c.name), c.texture);
        const zavRHITexture *t = c.texture->RHITexture();
        EXPECT_EQ(t->Width(), c.w);
        EXPECT_EQ(t->Height(), c.h);
        EXPECT_EQ(t->PixelFormat(), c.pf);
        EXPECT_EQ(t->InternalFormat(), c.inf);
        EXPECT_EQ(t->Wrap(), c.wrap);
        EXPECT_EQ(t->Filter(), c.filter);
    }
    // What only the water, the light scatter and back-buffer materials use
    // waits for them.
    EXPECT_EQ(r.GetFramebufferTexture(), nullptr);
    EXPECT_EQ(r.GetDepthbufferTexture(), nullptr);
    EXPECT_EQ(r.refractionTexture.Get(), nullptr);
    EXPECT_EQ(r.FindTexture("_framebuffer"), nullptr);
    EXPECT_EQ(r.FindTexture("_depthbuffer"), nullptr);

    // Returns a copy of the bytes the fake was given. The cast holds because textures made in this
    // fixture are FakeRHITexture objects.
    auto contents = [](zavTexture *t) { return static_cast<FakeRHITexture *>(t->RHITexture())->contents; };
    const std::vector<uint8_t> def = contents(r.defaultTexture);
    ASSERT_EQ(def.size(), 64u * 64u * 3u);
    auto px = [&](int row, int col) {
        // Rows of 64 pixels, three bytes each: row 31, column 31 starts at (31 * 64 + 31) * 3 =
        // 6045.
        const size_t at = (static_cast<size_t>(row) * 64 + col) * 3;
        return std::vector<uint8_t>{def[at], def[at + 1], def[at + 2]};
    };
    const std::vector<uint8_t> cyan{0, 255, 255}, white{255, 255, 255};
    // The samples sit on both sides of the middle, showing a checker of 32-pixel squares: cyan
    // where row and column are in the same half, white where they are not.
    EXPECT_EQ(px(0, 0), cyan);
    EXPECT_EQ(px(31, 31), cyan);
    EXPECT_EQ(px(0, 32), white);
    EXPECT_EQ(px(32, 0), white);
    EXPECT_EQ(px(63, 63), cyan);
    EXPECT_EQ(contents(r.whiteTexture), std::vector<uint8_t>(48, 255));
    auto first = [&](zavTexture *t) {
        const std::vector<uint8_t> c = contents(t);
        return std::vector<uint8_t>(c.begin(), c.begin() + 3);
    };
    EXPECT_EQ(first(r.wireframeTexture), (std::vector<uint8_t>{0, 128, 128}));
    EXPECT_EQ(first(r.wireframeSelectedTexture), cyan);
    const std::vector<uint8_t> shadow = contents(r.shadowTexture);
    ASSERT_EQ(shadow.size(), 16u * 16u * 4u);
    // Four bytes a pixel with alpha last: row 1, column 5 is byte (16 + 5) * 4 + 3 = 87. The
    // samples below run from 0 in the corner to 255 near the middle.
    auto alpha = [&](int row, int col) { return shadow[(static_cast<size_t>(row) * 16 + col) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(1, 5), 7);
    EXPECT_EQ(alpha(7, 7), 255);
    EXPECT_EQ(alpha(8, 4), 161);
    EXPECT_EQ(alpha(13, 8), 61);
    // Even at the pixel with full alpha the first colour byte is 0, so the blob's shape is carried
    // by alpha.
    EXPECT_EQ(shadow[(7 * 16 + 7) * 4], 0);

    EXPECT_TRUE(rhi.targetsMade.empty());
    EXPECT_EQ(r.renderTargetQuarter.Get(), nullptr);
    EXPECT_EQ(r.renderTargetFull.Get(), nullptr);
    EXPECT_EQ(r.renderTargetFullOwn.Get(), nullptr);
    EXPECT_EQ(rhi.shaders.compiled, (std::vector<std::string>{"progs/sunspot"}));
    EXPECT_EQ(r.refractionProgram, nullptr);
    EXPECT_EQ(r.blackProgram, nullptr);
    EXPECT_EQ(rhi.resetTextureBindings, 1);

    // The built-ins are held by the manager alone, so releasing it must leave no live GPU texture
    // in the fake.
    renderResources.Release();
    EXPECT_EQ(rhi.LiveTextures(), 0);
    EXPECT_EQ(r.whiteTexture.Get(), nullptr);
}

// The water's and the light scatter's resources: made by their first
// preparation, kept while the window keeps its size, made again at a new size.
TEST_F(RenderResources, EffectResourcesAreMadeWhenPreparedAndRemadeForANewWindowSize) {
    rhi.windowWidth = 800;
    rhi.windowHeight = 600;
    MountedPak pak({{"textures/special/refractionmap.png", ""}});
    zavRenderResources &r = renderResources;
    r.Init();
    struct Target {
        // A reference to the manager's field, not a copy of its pointer, so the checks see
        // whatever the latest preparation put there.
        zavRefPtr<zavRHIRenderTarget> &field;
        // 800 x 600 with a shift of 2 is expected as 200 x 150, and with 0 as the full window.
        int shift;  // of the window's size
        bool reuse;
    };
    struct Case {
        const char *what;
        void (zavRenderResources::*prepare)();
        std::vector<Target> targets;
        std::vector<std::string> compiled;
        bool framebufferCopy;
    };
    const Case cases[] = {
        {"water",
         &zavRenderResources::PrepareWater,
         {{r.renderTargetQuarter, 2, true}, {r.renderTargetFull, 0, true}},
         {"progs/refraction"},
         true},
        {"light scatter",
         &zavRenderResources::PrepareLightScatter,
         {{r.renderTargetFullOwn, 0, false}},
         {"progs/black"},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new Init at 800 x 600, so what the water prepared cannot pass
        // for the work of the light scatter. The records are then cleared to leave out what Init
        // itself compiled.
        r.Release();
        rhi.windowWidth = 800;
        rhi.windowHeight = 600;
        r.Init();
        rhi.targetsMade.clear();
        rhi.shaders.compiled.clear();
        (r.*c.prepare)();
        EXPECT_EQ(rhi.shaders.compiled, c.compiled);
        // Must hold before going on, because the new targets are later indexed behind the first
        // set in targetsMade.
        ASSERT_EQ(rhi.targetsMade.size(), c.targets.size());
        for (const Target &t : c.targets) {
            ASSERT_NE(t.field.Get(), nullptr);
            const auto *made = static_cast<const FakeRenderTarget *>(t.field.Get());
            EXPECT_EQ(made->Width(), 800 >> t.shift);
            EXPECT_EQ(made->Height(), 600 >> t.shift);
            EXPECT_TRUE(made->HasDepth());
            EXPECT_EQ(made->bReuse, t.reuse);
        }
        // Null in the light scatter case, which makes no copy of the framebuffer; the checks on
        // its contents are skipped there.
        zavTexture *copy = r.framebufferTexture.Get();
        EXPECT_EQ(copy != nullptr, c.framebufferCopy);
        if (copy != nullptr) {
            EXPECT_EQ(r.FindTexture("_framebuffer"), copy);
            EXPECT_EQ(copy->RHITexture()->Width(), 800);
            EXPECT_EQ(copy->RHITexture()->PixelFormat(), RHI_PF_RGBA);
        }

        // Prepared again at the same size: nothing new.
        (r.*c.prepare)();
        EXPECT_EQ(rhi.targetsMade.size(), c.targets.size());
        EXPECT_EQ(rhi.shaders.compiled.size(), c.compiled.size());
        EXPECT_EQ(r.framebufferTexture.Get(), copy);

        // A new video mode: every target again at the new size, the old
        // ones freed; the copy keeps its texture object (materials hold it)
        // with a GPU texture of the new size.
        const int liveTargets = rhi.targets.Num();
        rhi.windowWidth = 1024;
        rhi.windowHeight = 768;
        (r.*c.prepare)();
        EXPECT_EQ(rhi.targetsMade.size(), 2 * c.targets.size());
        EXPECT_EQ(rhi.targets.Num(), liveTargets);
        for (size_t i = 0; i < c.targets.size(); i++) {
            const Target &t = c.targets[i];
            // The second set follows the first in the record: for the water, entries 0 and 1 are
            // the old targets, 2 and 3 the new ones in the same field order. At 1024 x 768 the
            // quarter target becomes 256 x 192.
            EXPECT_EQ(t.field.Get(), rhi.targetsMade[c.targets.size() + i]);
            EXPECT_EQ(t.field->Width(), 1024 >> t.shift);
            EXPECT_EQ(t.field->Height(), 768 >> t.shift);
        }
        EXPECT_EQ(r.framebufferTexture.Get(), copy);
        if (copy != nullptr) {
            EXPECT_EQ(copy->RHITexture()->Width(), 1024);
            EXPECT_EQ(copy->RHITexture()->Height(), 768);
            EXPECT_EQ(copy->RHITexture()->PixelFormat(), RHI_PF_RGBA);
            EXPECT_EQ(copy->RHITexture()->Filter(), RHI_FILTER_NEAREST);
        }
        // Programs do not depend on the window size, so the resize must not compile them again.
        EXPECT_EQ(rhi.shaders.compiled.size(), c.compiled.size());
    }
}

TEST_F(RenderResources, TheHeapOverlayDrawsWithTheConsoleFontOnTheStatLine) {
    renderResources.Init();
    // The program's host hands the overlay's texts to the console font.
    class FontOverlayHost : public zavFakeSessionHost {
    public:
        void DrawOverlayText(const char *text, float x, float y, const uint8_t rgba[4]) override {
            zavFont_DrawOverlayText(text, x, y, rgba);
        }
    } host;
    sessionHost.Install(&host);
    zavHeap::SetStatLineCursor(zavRenderUtils::StatLineCursor());
    // Drops any draws recorded so far, so the count below covers the overlay alone.
    rhi.draws.clear();
    int heaps = 0;
    // The heaps are counted by walking the list, so the expected totals follow if a heap is added.
    for (zavHeap *h = zavHeap::First(); h != nullptr; h = h->Next()) {
        heaps++;
    }
    zavRenderUtils::SetStatLineCursor(32);
    zavHeap::SetStatsShown(true);
    zavHeap::DrawStats();
    zavHeap::SetStatsShown(false);
    // host is a local object, so it is uninstalled before it goes out of scope. The checks come
    // after this cleanup, which keeps a failed one from leaving the global pointer behind.
    sessionHost.Install(nullptr);
    zavHeap::SetStatLineCursor(nullptr);
    // Four texts a heap, one line each, and a blank line after them.
    EXPECT_EQ(rhi.draws.size(), static_cast<size_t>(heaps * 4));
    // Each heap moves the cursor down 16 and the blank line adds one more step: with 3 heaps it
    // would go from 32 to 32 + 16 * 4 = 96.
    EXPECT_FLOAT_EQ(zavRenderUtils::GetStatLineCursor(), 32.0f + 16.0f * static_cast<float>(heaps + 1));
    ASSERT_FALSE(rhi.draws.empty());
    EXPECT_EQ(rhi.draws[0].vertices[0].g, 255);
    // The first text starts exactly at the cursor set above, so the overlay and the other stat
    // lines share one position.
    EXPECT_FLOAT_EQ(rhi.draws[0].vertices[0].y, 32.0f);
}

}  // namespace
