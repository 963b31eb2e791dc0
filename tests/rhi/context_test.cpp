// The render context on the fake GL: entry points, identity, extensions,
// vendor tests and the first-run configuration choice.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "fakeGL.h"
#include "rhi/opengl/rhiContextGL.h"
#include "support/fatalCapture.h"
#include "support/scratchBasePath.h"

namespace {

// The cast is unchecked, so rhiContext must really be the GL context. The tests of name, vendor
// and version matching call static functions and need no GL. The Init tests create a FakeGL,
// change its answers, call Init on this one shared context and then read its flags, its prints or
// its fatal message. Nothing here resets the context between tests, so each Init has to overwrite
// what the last one found.
zavRHIContextGL &Context() { return *static_cast<zavRHIContextGL *>(rhiContext); }

// A match counts only when it is bounded by spaces or the ends of the list, and case matters.
TEST(RHIContextExtensions, WholeWordsOnly) {
    struct Case {
        const char *list;
        const char *name;
        bool expected;
    };
    // The fourth case needs the search to go on after a false hit: the name first turns up inside
    // "GL_ARB_occlusion_query2" and only then as a word. A name that contains a space is refused
    // even when the list holds exactly that text.
    const Case cases[] = {
        {"GL_ARB_occlusion_query GL_EXT_x", "GL_ARB_occlusion_query", true},
        {"GL_EXT_x GL_ARB_occlusion_query", "GL_ARB_occlusion_query", true},
        {"GL_ARB_occlusion_query2", "GL_ARB_occlusion_query", false},
        {"GL_ARB_occlusion_query2 GL_ARB_occlusion_query", "GL_ARB_occlusion_query", true},
        {"GL_EXT_texture_filter_anisotropicX", "GL_EXT_texture_filter_anisotropic", false},
        {"XGL_EXT_texture_filter_anisotropic", "GL_EXT_texture_filter_anisotropic", false},
        {"GL_A GL_B", "GL_A GL_B", false},
        {"GL_A", "", false},
        {"", "GL_A", false},
        {nullptr, "GL_A", false},
        {"gl_a", "GL_A", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(zavRHIContextGL::ExtensionInList(c.list, c.name), c.expected)
            << (c.list ? c.list : "(null)") << " / " << c.name;
    }
}

// Every string goes through all five tests, so a row also shows that the other vendors do not
// claim it.
TEST(RHIContextVendor, VendorStringsSetTheDriverFlags) {
    struct Case {
        const char *vendor;
        bool ati, nvidia, intel, mesa, nouveauVMware;
    };
    // The Intel rows differ by place and case: "iNtEl" matches as the whole string and "Intel"
    // matches in the middle, but a lower case "intel" in the middle does not.
    const Case cases[] = {
        {"ATI Technologies", true, false, false, false, false},
        {"ati technologies", true, false, false, false, false},
        {"Parallels and ATI Technologies Inc.", true, false, false, false, false},
        {"NVIDIA Corporation", false, true, false, false, false},
        {"nvidia corporation", false, true, false, false, false},
        {"intel", false, false, true, false, false},
        {"iNtEl", false, false, true, false, false},
        {"Intel Open Source Technology Center", false, false, true, false, false},
        {"Something Intel Something", false, false, true, false, false},
        {"something intel something", false, false, false, false, false},
        {"Mesa Project", false, false, false, true, false},
        {"Mesa project: www.mesa3d.org", false, false, false, true, false},
        {"Mesa/X.org", false, false, false, true, false},
        {"nouveau", false, false, false, false, true},
        {"VMware, Inc.", false, false, false, false, true},
        {"", false, false, false, false, false},
        {nullptr, false, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vendor ? c.vendor : "(null)");
        EXPECT_EQ(zavRHIContextGL::VendorIsATI(c.vendor), c.ati);
        EXPECT_EQ(zavRHIContextGL::VendorIsNVIDIA(c.vendor), c.nvidia);
        EXPECT_EQ(zavRHIContextGL::VendorIsIntel(c.vendor), c.intel);
        EXPECT_EQ(zavRHIContextGL::VendorIsMesa(c.vendor), c.mesa);
        EXPECT_EQ(zavRHIContextGL::VendorIsNouveauOrVMware(c.vendor), c.nouveauVMware);
    }
}

// The result is major * 10 + minor, so "4.5" gives 45. Leading words are skipped, later numbers
// such as the Mesa release are ignored, and a string without both parts gives 0.
TEST(RHIContextVersion, VersionStringsParseToMajorAndMinor) {
    EXPECT_EQ(zavRHIContextGL::ParseVersion("4.5 (Compatibility Profile) Mesa 22.3.6"), 45);
    EXPECT_EQ(zavRHIContextGL::ParseVersion("2.1 Mesa 22.3.6"), 21);
    EXPECT_EQ(zavRHIContextGL::ParseVersion("OpenGL ES 3.2 Mesa"), 32);
    EXPECT_EQ(zavRHIContextGL::ParseVersion("1.4"), 14);
    EXPECT_EQ(zavRHIContextGL::ParseVersion(""), 0);
    EXPECT_EQ(zavRHIContextGL::ParseVersion("four"), 0);
    EXPECT_EQ(zavRHIContextGL::ParseVersion("4"), 0);
    EXPECT_EQ(zavRHIContextGL::ParseVersion(nullptr), 0);
}

TEST(RHIContextInit, PrintsIdentityAndReadsCapabilities) {
    FakeGL gl;
    // The capture has to exist before Init, since it collects only what is printed while it is
    // alive.
    PrintCapture out;
    gl.extensions = "GL_ARB_occlusion_query2 GL_EXT_texture_filter_anisotropic";
    Context().Init();
    EXPECT_EQ(out.Count("GL_VENDOR: Fake Vendor\n"), 1);
    EXPECT_EQ(out.Count("GL_RENDERER: Fake Renderer\n"), 1);
    EXPECT_EQ(out.Count("GL_VERSION: 4.5 (Compatibility Profile) Fake\n"), 1);
    // This number and the two limits below are the ones FakeGL puts into its integers when it is
    // constructed.
    EXPECT_EQ(out.Count("GL_MAX_TEXTURE_SIZE: 8192\n"), 1);
    EXPECT_EQ(out.Count("GL_MAX_TEXTURE_UNITS_ARB: 8\n"), 1);
    EXPECT_EQ(out.Count("GL_MAX_COLOR_ATTACHMENTS: 8\n"), 1);
    EXPECT_EQ(out.Texts().back(), "OpenGL Initialized\n");
    // The list names only the "query2" extension, which is enough on its own for this flag.
    EXPECT_TRUE(Context().SupportsOcclusionQuery());
    EXPECT_TRUE(Context().SupportsAnisotropicFiltering());
    EXPECT_TRUE(Context().SupportsBlitFramebuffer());
    EXPECT_FLOAT_EQ(Context().MaxAnisotropy(), 16.0f);
    EXPECT_EQ(Context().VersionNumber(), 45);
    // Nothing is listed as missing in the fake, so no entry may be left on a stub.
    for (int i = 0; i < zavGL::NUM_FUNCS; i++) {
        EXPECT_TRUE(zavGL::IsResolved(i)) << zavGL::Name(i);
    }
}

TEST(RHIContextInit, AbsentExtensionsLeaveFlagsOff) {
    FakeGL gl;
    PrintCapture out;
    // Both names are near misses, a known name with one more character, so matching by prefix
    // would wrongly switch the features on.
    gl.extensions = "GL_EXT_texture_filter_anisotropic2 GL_ARB_occlusion_queryX";
    Context().Init();
    EXPECT_FALSE(Context().SupportsOcclusionQuery());
    EXPECT_FALSE(Context().SupportsAnisotropicFiltering());
    EXPECT_EQ(Context().MaxAnisotropy(), 0.0f);
    // The limit must not even be asked for, because its enum is unknown to a driver without the
    // extension and would raise a GL error.
    EXPECT_EQ(gl.Count("glGetFloatv"), 0);
}

TEST(RHIContextInit, SoftwareRenderersGetNoAnisotropy) {
    struct Case {
        const char *renderer;
        bool software;
    };
    // Mesa in the name is not enough to count as software: the Intel GPU row is a hardware driver
    // and keeps its anisotropy.
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa X11 Software Rasterizer", true},
        {"SWR (LLVM 12.0.0, 256 bits)", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1080/PCIe/SSE2", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.renderer);
        // A new fake for each case starts with an empty call list, so the glGetFloatv count
        // belongs to this Init alone.
        FakeGL gl;
        PrintCapture out;
        gl.renderer = c.renderer;
        gl.extensions = "GL_EXT_texture_filter_anisotropic";
        Context().Init();
        EXPECT_EQ(zavRHIContextGL::RendererIsSoftware(c.renderer), c.software);
        EXPECT_EQ(Context().SupportsAnisotropicFiltering(), !c.software);
        EXPECT_EQ(Context().MaxAnisotropy(), c.software ? 0.0f : 16.0f);
        EXPECT_EQ(gl.Count("glGetFloatv"), c.software ? 0 : 1);
        EXPECT_EQ(out.Count("Anisotropic filtering off on a software renderer\n"), c.software ? 1 : 0);
    }
    // Null is tested apart from the table because the loop copies the name into a std::string,
    // which cannot be built from null.
    EXPECT_FALSE(zavRHIContextGL::RendererIsSoftware(nullptr));
}

TEST(RHIContextInit, BlitNeedsVersionOrExtensionNotJustAnAddress) {
    FakeGL gl;
    PrintCapture out;
    gl.version = "2.1 Fake";
    gl.extensions = "";
    Context().Init();
    // The fake does supply an address for glBlitFramebuffer here. Drivers may return addresses for
    // functions they do not support, so the address alone proves nothing.
    EXPECT_FALSE(Context().SupportsBlitFramebuffer());

    gl.extensions = "GL_EXT_framebuffer_blit";
    Context().Init();
    EXPECT_TRUE(Context().SupportsBlitFramebuffer());

    gl.version = "4.5 Fake";
    // Version and extension would now both allow the blit, but without the function it has to stay
    // off. The new list takes effect because Init looks every name up again.
    gl.missing = {"glBlitFramebuffer"};
    Context().Init();
    EXPECT_FALSE(Context().SupportsBlitFramebuffer());
}

TEST(RHIContextInit, ExtensionsOneByOneWhenThereIsNoList) {
    FakeGL gl;
    PrintCapture out;
    // glGetString now returns null for the extensions, so Init has to collect them by count and
    // index through glGetStringi.
    gl.noExtensionList = true;
    gl.extensions = "GL_ARB_occlusion_query2 GL_EXT_texture_filter_anisotropic";
    Context().Init();
    EXPECT_TRUE(Context().SupportsOcclusionQuery());
    EXPECT_TRUE(Context().SupportsAnisotropicFiltering());
    // The whole word rule holds on this path as well: "GL_ARB_occlusion_query2" does not stand for
    // the shorter name.
    EXPECT_FALSE(Context().HasExtension("GL_ARB_occlusion_query"));
}

TEST(RHIContextInit, MissingEntryPointsWarnAndGetStubs) {
    FakeGL gl;
    PrintCapture out;
    gl.missing = {"glHint", "glQueryCounter"};
    Context().Init();
    EXPECT_EQ(out.Count("zavRHIContextGL::Init: glHint not found\n"), 1);
    EXPECT_EQ(out.Count("zavRHIContextGL::Init: glQueryCounter not found\n"), 1);
    EXPECT_FALSE(zavGL::IsResolved(zavGL::IDX_glHint));
    // A missing entry point is a harmless stub, never null.
    ASSERT_NE(zavGL::glHint, nullptr);
    // Forgets the calls Init made, so the count below concerns the one call that follows.
    gl.Clear();
    zavGL::glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    // The stub belongs to zavGL and not to the fake, so calling it records nothing.
    EXPECT_EQ(gl.Count("glHint"), 0);
}

// One name is taken away at a time, which shows that each of the four is enough to stop Init. All
// of them give the same message, glBindBuffer included.
TEST(RHIContextInit, RequiredEntryPointsAreFatal) {
    for (const char *name :
         {"glDisableVertexAttribArray", "glEnableVertexAttribArray", "glBindAttribLocation", "glBindBuffer"}) {
        FakeGL gl;
        PrintCapture out;
        gl.missing = {name};
        EXPECT_FATAL(Context().Init(), "OpenGL 2.0 is required. Missing vertex attribute array support.\n");
    }
}

TEST(RHIContextInit, OldVersionIsFatal) {
    FakeGL gl;
    PrintCapture out;
    // The fake still supplies every entry point, so only the version, read as 14, can cause the
    // error.
    gl.version = "1.4 Fake";
    EXPECT_FATAL(Context().Init(), "OpenGL 2.0 is required.");
}

// With null strings the version parses to 0. Init has to take that as unknown and carry on, unlike
// the 1.4 that is fatal, and the vendor reads as an empty string and not as null.
TEST(RHIContextInit, NoContextDoesNotCrash) {
    FakeGL gl;
    PrintCapture out;
    gl.nullStrings = true;
    Context().Init();
    EXPECT_STREQ(Context().Vendor(), "");
    EXPECT_EQ(out.Count("GL_VENDOR: \n"), 1);
    EXPECT_FALSE(Context().SupportsOcclusionQuery());
    EXPECT_FALSE(Context().SupportsAnisotropicFiltering());
    EXPECT_FALSE(Context().IsMesa());
}

// A vendor configuration is chosen only while config.cfg does not exist. Once it does, the vendor
// no longer matters and none of the three files is run.
TEST(RHIContextInit, FirstRunConfigurationByVendor) {
    struct Case {
        const char *vendor;
        bool configExists;
        const char *expected;  // null: nothing runs
    };
    const Case cases[] = {
        {"NVIDIA Corporation", false, "gpu_high.cfg"},
        {"ATI Technologies", false, "gpu_high.cfg"},
        {"Intel Corporation", false, "gpu_low.cfg"},
        {"Mesa Project", false, "gpu_safemode.cfg"},
        {"VMware, Inc.", false, "gpu_safemode.cfg"},
        {"NVIDIA Corporation", true, nullptr},
        {"Mesa Project", true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vendor);
        FakeGL gl;
        // Each case gets its own folder, so a config.cfg written for one case cannot make the next
        // look like a later run.
        zavScratchBasePath base;
        ASSERT_FALSE(base.dir.empty());
        if (c.configExists) {
            std::ofstream(base.dir + "/config.cfg") << "\n";
        }
        PrintCapture out;
        gl.vendor = c.vendor;
        Context().Init();
        // No configuration file is in the folder: the one the context ran is
        // named in the warning that it was not found.
        const std::string all = out.All();
        for (const char *name : {"gpu_high.cfg", "gpu_low.cfg", "gpu_safemode.cfg"}) {
            const bool read = all.find(std::string(name) + " not found") != std::string::npos;
            // All three names are checked each time, so running a second file fails as surely as
            // running the wrong one. The null test comes first because strcmp must not be given
            // null.
            EXPECT_EQ(read, c.expected != nullptr && std::strcmp(name, c.expected) == 0) << name;
        }
    }
}

TEST(RHIContextInit, ResolvesEveryEntryPointThroughTheLookup) {
    std::vector<std::string> asked;
    // The lookup is passed as a plain function pointer, so the lambda cannot capture anything and
    // reaches the local list through this static pointer.
    static std::vector<std::string> *s_asked;
    s_asked = &asked;
    const int missing = zavGL::Resolve(
        [](const char *name) -> void * {
            s_asked->push_back(name);
            return nullptr;
        },
        nullptr);
    // The lookup finds nothing, so the number missing equals the number of entry points, and an
    // equally long list shows one question for each.
    EXPECT_EQ(missing, 275);
    ASSERT_EQ(asked.size(), 275u);
    EXPECT_EQ(asked[0], "glBindTexture");
    EXPECT_EQ(asked[61], "glViewport");
    EXPECT_EQ(asked[62], "glBindSampler");
    EXPECT_EQ(asked[274], "glClientWaitSync");
    // Unlike Resolve, which leaves callable stubs, Reset sets the pointers to null. It also clears
    // away what this test did, as no FakeGL is here to do it.
    zavGL::Reset();
    EXPECT_EQ(zavGL::glClear, nullptr);
}

}  // namespace
