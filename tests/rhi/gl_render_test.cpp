// The rendering interface on a real GL context (llvmpipe): pixels read back.
#include "glFixture.h"
#include "support/scratchDir.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <string>

#include "fakeGL.h"
#include "rhi/rhiBuffer.h"
#include "rhi/rhiOcclusionQuery.h"
#include "rhi/rhiRenderTarget.h"

namespace {

using zavGL::glGetIntegerv;

// Draws, clears and copies through the rendering interface, then compares the pixels read back
// with bytes worked out by hand or with a second way of making the same picture. The usual path is
// to set a clear colour, clear, bind a texture and a shader, draw an indexed quad and read back
// the window or a render target. Texture contents are checked by DrawTextureThroughTarget, which
// draws one texel onto one pixel of a temporary target. Rows come back bottom first at four bytes
// a pixel. State changed in a test is put back there, and objects it creates are deleted at its
// end.
class RHIGLRender : public RHIGLTest {};

// Two triangles sharing the diagonal from corner 0 to corner 2. They fit the corner order Quad
// writes (bottom left, bottom right, top right, top left), so both wind counter-clockwise.
const uint16_t QUAD_INDICES[6] = {0, 1, 2, 0, 2, 3};

TEST_F(RHIGLRender, ContextIsCompatibilityProfile) {
    EXPECT_GE(static_cast<zavRHIContextGL *>(rhiContext)->VersionNumber(), 20);
    EXPECT_TRUE(rhiContext->SupportsBlitFramebuffer());
    // Nothing in this test binds a shader, so the fixture's SetUp alone must leave one current.
    EXPECT_FALSE(RHI_CurrentShader() == nullptr);
    EXPECT_FALSE(rhiShaderManager->DefaultShader()->HasLinkError());
}

TEST_F(RHIGLRender, ClearAndReadBack) {
    rhiState->SetClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    rhiState->Clear(RHI_CLEAR_ALL);
    const std::vector<uint8_t> pixels = ReadWindow();
    // A sparse sample: rows 0 to 91 in steps of 7 and columns 0 to 125 in steps of 5, 14 x 26 =
    // 364 pixels.
    for (int y = 0; y < HEIGHT; y += 7) {
        for (int x = 0; x < WIDTH; x += 5) {
            const uint8_t *p = Pixel(pixels, WIDTH, x, y);
            ASSERT_EQ(p[0], 0);
            ASSERT_EQ(p[1], 255);
            ASSERT_EQ(p[2], 0);
            ASSERT_EQ(p[3], 255);
        }
    }
}

TEST_F(RHIGLRender, ScissorRectCountsRowsFromTheTop) {
    rhiState->SetClearColor(0, 0, 0, 1);
    rhiState->Clear(RHI_CLEAR_ALL);
    // The black clear above ran with the scissor off and covered the window. The red one below may
    // only touch the rectangle, so red outside it means the rectangle was misplaced or ignored.
    rhiState->SetScissorTest(true);
    rhiState->SetScissorRect(10, 5, 30, 15);  // 20 x 10 pixels, 5 rows below the top
    rhiState->SetClearColor(1, 0, 0, 1);
    rhiState->Clear(RHI_CLEAR_COLOR);
    rhiState->SetScissorTest(false);
    const std::vector<uint8_t> pixels = ReadWindow();  // bottom row first
    int red = 0;
    for (int y = 0; y < HEIGHT; y++) {
        for (int x = 0; x < WIDTH; x++) {
            // The rectangle's top 5 and bottom 15 turn into bottom-up rows 96 - 15 = 81 up to 90.
            // A rectangle taken from the bottom would fill rows 5 to 14 and fail here.
            const bool inside = x >= 10 && x < 30 && y >= HEIGHT - 15 && y < HEIGHT - 5;
            const bool isRed = Pixel(pixels, WIDTH, x, y)[0] == 255;
            ASSERT_EQ(isRed, inside) << x << "," << y;
            red += isRed;
        }
    }
    EXPECT_EQ(red, 200);
}

// The same quad goes through three routes: client memory, static buffers, and a buffer rewritten
// through a mapping. The first picture is checked by hand and then serves as the reference for the
// second.
TEST_F(RHIGLRender, QuadFromClientMemoryAndFromBuffersMatch) {
    const uint8_t colour[4] = {200, 100, 50, 255};
    Vertex quad[4];
    Quad(quad, 10, 20, 70, 60, colour);

    rhiState->SetClearColor(0, 0, 0, 1);
    rhiState->Clear(RHI_CLEAR_ALL);
    // White leaves the vertex colour as it is, so the bytes expected below are those of colour
    // itself.
    rhiState->BindTexture(m_white);
    rhiShaderManager->BindDefaultShader();
    rhiState->DrawElements(false, quad, QUAD_INDICES, 4, 6, 3, sizeof(Vertex), RHI_INDEX_16);
    const std::vector<uint8_t> client = ReadWindow();

    const uint8_t *inside = Pixel(client, WIDTH, 40, 40);
    EXPECT_EQ(inside[0], 200);
    EXPECT_EQ(inside[1], 100);
    EXPECT_EQ(inside[2], 50);
    // A pixel is filled when its centre lies inside the quad. For x from 10 to 70, the centre 9.5
    // is out, 10.5 and 69.5 are in, and 70.5 is out; row 60, centred on 60.5, is above the top
    // edge at 60.
    EXPECT_EQ(Pixel(client, WIDTH, 9, 40)[0], 0);
    EXPECT_EQ(Pixel(client, WIDTH, 10, 40)[0], 200);
    EXPECT_EQ(Pixel(client, WIDTH, 69, 59)[0], 200);
    EXPECT_EQ(Pixel(client, WIDTH, 70, 59)[0], 0);
    EXPECT_EQ(Pixel(client, WIDTH, 69, 60)[0], 0);

    zavRHIBuffer *vb = rhiState->CreateVertexBuffer(quad, 4, sizeof(Vertex), RHI_USAGE_STATIC);
    zavRHIBuffer *ib = rhiState->CreateIndexBuffer(QUAD_INDICES, 6, 2, RHI_USAGE_STATIC);
    ASSERT_TRUE(vb->IsAllocated());
    ASSERT_TRUE(ib->IsAllocated());
    // Wipes the client-memory picture, so a buffered draw that put nothing on the window can't
    // pass as a match.
    rhiState->Clear(RHI_CLEAR_ALL);
    rhiShaderManager->BindDefaultShader();
    rhiState->DrawElementsFromBuffers(false, vb, ib, 3);
    const std::vector<uint8_t> buffered = ReadWindow();
    EXPECT_TRUE(client == buffered);

    // A mapped update shows in the next draw.
    vb->Bind();
    Vertex *mapped = static_cast<Vertex *>(vb->Map(RHI_MAP_WRITE, true));
    // Quad writes all the fields of the four vertices, so the result doesn't rest on what the
    // mapped memory held. The corners are the same as before and only the colour is new.
    ASSERT_NE(mapped, nullptr);
    const uint8_t blue[4] = {0, 0, 255, 255};
    Quad(mapped, 10, 20, 70, 60, blue);
    // GL refuses to draw from a buffer while it is mapped this way, so the unmap has to come
    // before the draw.
    vb->Unmap();
    rhiState->Clear(RHI_CLEAR_ALL);
    rhiState->DrawElementsFromBuffers(false, vb, ib, 3);
    const std::vector<uint8_t> remapped = ReadWindow();
    // The old colour had 50 in blue and 200 in red, so stale vertices would fail both checks.
    EXPECT_EQ(Pixel(remapped, WIDTH, 40, 40)[2], 255);
    EXPECT_EQ(Pixel(remapped, WIDTH, 40, 40)[0], 0);
    rhiState->UnbindVertexBuffer();
    rhiState->UnbindIndexBuffer();
    delete vb;
    delete ib;
}

// The colour program draws what the default program draws over the white
// texture, to the byte: full-window tints blended over a patchwork of
// colours, at the alphas the HUD's water and flashes use.
TEST_F(RHIGLRender, ColourProgramDrawsTheDefaultProgramsPictureOverWhite) {
    // Paints the background with the default program, then one blended tint over the whole window.
    // Only the tint's program depends on colourProgram, so a byte that differs between two runs
    // with the same tint comes from that last draw.
    const auto draw = [&](const uint8_t tint[4], bool colourProgram) {
        rhiState->SetClearColor(0, 0, 0, 1);
        rhiState->Clear(RHI_CLEAR_ALL);
        rhiState->BindTexture(m_white);
        rhiShaderManager->BindDefaultShader();
        // 6 rows of 8 patches, 16 pixels each way, tile the 128 x 96 window exactly. Red runs from
        // 0 to 252, green from 0 to 255 and blue from 0 to 194, and the patch at the origin is
        // black.
        for (int row = 0; row < 6; row++) {
            for (int column = 0; column < 8; column++) {
                const uint8_t patch[4] = {static_cast<uint8_t>(column * 36), static_cast<uint8_t>(row * 51),
                                          static_cast<uint8_t>((column * 7 + row * 29) % 256), 255};
                Vertex quad[4];
                Quad(quad, column * 16.0f, row * 16.0f, column * 16.0f + 16.0f, row * 16.0f + 16.0f, patch);
                rhiState->DrawElements(false, quad, QUAD_INDICES, 4, 6, 3, sizeof(Vertex), RHI_INDEX_16);
            }
        }
        // The tint is weighted by its alpha and the patch by the rest. A tint red of 40 at alpha
        // 160 over black gives 40 * 160 / 255, about 25.
        rhiState->SetBlend(true);
        rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
        if (colourProgram) {
            rhiShaderManager->BindColorShader();
        } else {
            rhiShaderManager->BindDefaultShader();
        }
        Vertex quad[4];
        Quad(quad, 0, 0, WIDTH, HEIGHT, tint);
        rhiState->DrawElements(false, quad, QUAD_INDICES, 4, 6, 3, sizeof(Vertex), RHI_INDEX_16);
        rhiState->SetBlend(false);
        return ReadWindow();
    };
    // The alphas include both ends, 1 and 255. At alpha 1 a red of 255 still adds 1 to the black
    // corner, which is enough for the last check in the loop.
    const uint8_t tints[][4] = {{40, 90, 130, 160}, {255, 32, 32, 1},   {255, 32, 32, 97},
                                {0, 44, 148, 200},  {255, 255, 0, 255}, {13, 200, 77, 160}};
    for (const auto &tint : tints) {
        SCOPED_TRACE(testing::Message() << "tint " << int(tint[0]) << " " << int(tint[1]) << " " << int(tint[2])
                                        << " alpha " << int(tint[3]));
        const std::vector<uint8_t> textured = draw(tint, false);
        const std::vector<uint8_t> flat = draw(tint, true);
        ASSERT_EQ(textured.size(), flat.size());
        size_t differ = 0, first = textured.size();
        for (size_t i = 0; i < textured.size(); i++) {
            if (textured[i] != flat[i]) {
                first = std::min(first, i);
                differ++;
            }
        }
        // The message is only evaluated when the check fails, so flat[first] isn't read while
        // first is still one past the end. Four bytes make a pixel: byte 518 is in pixel 129,
        // which is x 1 of row 1.
        EXPECT_EQ(differ, 0u) << "bytes differ, the first at pixel " << first / 4 << ": " << int(flat[first])
                              << " against " << int(textured[first]);
        // The tint shows: the patchwork's black corner took its colour.
        EXPECT_NE(Pixel(flat, WIDTH, 0, 0)[0] + Pixel(flat, WIDTH, 0, 0)[1] + Pixel(flat, WIDTH, 0, 0)[2], 0);
    }
}

// Draws the texture over a target of its own size, texel for pixel.
std::vector<uint8_t> DrawTextureThroughTarget(zavRHITexture *texture, int w, int h) {
    zavRHIRenderTarget *rt = rhiState->CreateRenderTarget(0, w, h, false, RHI_PF_RGBA, RHI_IF_RGBA8, false);
    // A fatal ASSERT can't be used here, because it returns without a value and this function
    // returns the pixels.
    EXPECT_TRUE(rt->IsComplete());
    rhiState->BindRenderTarget(rt);
    rhiState->SetViewport(0, 0, w, h);
    zavMatrix ortho;
    // Maps 0..w and 0..h onto -1..1. For w = 5, x = 0 goes to -1 and x = 5 to 2 / 5 * 5 - 1 = 1.
    // The quad lies at z 0, so the depth scale doesn't matter.
    ortho.m[0] = 2.0f / w;
    ortho.m[5] = 2.0f / h;
    ortho.m[12] = -1.0f;
    ortho.m[13] = -1.0f;
    // Pushed rather than overwritten, so that the pop below gives the caller its window projection
    // back.
    rhiMatrixStack.PushIdentity(RHI_MATRIX_PROJECTION);
    rhiMatrixStack.LoadMatrix(ortho);
    rhiState->SetClearColor(0, 0, 0, 0);
    rhiState->Clear(RHI_CLEAR_COLOR);
    rhiState->BindTexture(texture);
    rhiShaderManager->BindDefaultShader();
    const uint8_t white[4] = {255, 255, 255, 255};
    RHIGLTest::Vertex quad[4];
    // Texture coordinates run from 0 to 1 across w pixels, so each pixel centre samples a texel
    // centre: for w = 5, pixel 2 samples 2.5 / 5 = 0.5, the middle of texel 2. With nearest
    // filtering the texel comes through unblended.
    const float corners[4][4] = {{0, 0, 0, 0}, {float(w), 0, 1, 0}, {float(w), float(h), 1, 1}, {0, float(h), 0, 1}};
    for (int i = 0; i < 4; i++) {
        quad[i] = RHIGLTest::Vertex{corners[i][0], corners[i][1], 0,        corners[i][2], corners[i][3],
                                    white[0],      white[1],      white[2], white[3]};
    }
    rhiState->DrawElements(false, quad, QUAD_INDICES, 4, 6, 3, sizeof(RHIGLTest::Vertex), RHI_INDEX_16);
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    rhiState->ReadPixels(rt, pixels.data());
    rhiMatrixStack.PopMatrixMode(RHI_MATRIX_PROJECTION);
    rhiState->ResetViewport();
    delete rt;
    return pixels;
}

TEST_F(RHIGLRender, TextureFormatTable) {
    // 5 x 3 texels: rows of 15 RGB bytes, not a multiple of 4.
    const int w = 5, h = 3;
    std::vector<uint8_t> rgba(w * h * 4);
    // The last texel, i = 14, is 234, 40, 101, so no value wraps and the 15 texels all differ. A
    // shifted row or swapped channel shows. Alpha is 255 because GL fills in full alpha for
    // formats that have none.
    for (int i = 0; i < w * h; i++) {
        rgba[i * 4 + 0] = static_cast<uint8_t>(10 + i * 16);
        rgba[i * 4 + 1] = static_cast<uint8_t>(250 - i * 15);
        rgba[i * 4 + 2] = static_cast<uint8_t>(i * 7 + 3);
        rgba[i * 4 + 3] = 255;
    }
    // One client layout and the format it is stored in: bytes is the size of a client texel, and
    // swap says that its blue comes first.
    struct Case {
        int pixelFormat, internalFormat, bytes;
        bool swap;
    };
    const Case cases[] = {
        {RHI_PF_RGB, RHI_IF_RGB8, 3, false},  {RHI_PF_RGBA, RHI_IF_RGBA8, 4, false}, {RHI_PF_BGR, RHI_IF_RGB8, 3, true},
        {RHI_PF_BGRA, RHI_IF_RGBA8, 4, true}, {RHI_PF_RGB, RHI_IF_RGBA8, 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pixelFormat * 10 + c.internalFormat);
        // The same picture packed without padding. At 3 bytes a texel the second row starts at
        // byte 15; GL's default row alignment of 4 would look for it at byte 16 and skew the
        // picture.
        std::vector<uint8_t> data(static_cast<size_t>(w) * h * c.bytes);
        for (int i = 0; i < w * h; i++) {
            const uint8_t *src = &rgba[i * 4];
            uint8_t *dst = &data[static_cast<size_t>(i) * c.bytes];
            // The first texel, 10, 250, 3, is stored as 3, 250, 10 when swap is set.
            dst[0] = c.swap ? src[2] : src[0];
            dst[1] = src[1];
            dst[2] = c.swap ? src[0] : src[2];
            if (c.bytes == 4) {
                dst[3] = src[3];
            }
        }
        zavRHITexture *t = rhiState->CreateTexture(data.data(), RHI_WRAP_CLAMP, RHI_FILTER_NEAREST, c.pixelFormat,
                                                   c.internalFormat, w, h);
        const std::vector<uint8_t> out = DrawTextureThroughTarget(t, w, h);
        // The expected picture is the same for each case, so the channel order must be undone on
        // the way in.
        EXPECT_TRUE(out == rgba);
        delete t;
    }
}

TEST_F(RHIGLRender, TextureUpdateRegion) {
    std::vector<uint8_t> black(4 * 4 * 4, 0);
    zavRHITexture *t =
        rhiState->CreateTexture(black.data(), RHI_WRAP_CLAMP, RHI_FILTER_NEAREST, RHI_PF_RGBA, RHI_IF_RGBA8, 4, 4);
    const uint8_t red[3 * 3] = {255, 0, 0, 255, 0, 0, 255, 0, 0};
    zavRHITexture *rgb =
        rhiState->CreateTexture(nullptr, RHI_WRAP_CLAMP, RHI_FILTER_NEAREST, RHI_PF_RGB, RHI_IF_RGB8, 4, 4);
    // The texture was created without pixels, so it is filled with black first. The 4 x 4 RGB
    // texels take 48 of the 64 bytes in black.
    rgb->Update(black.data(), 0, 0, 4, 4);
    rgb->Update(red, 1, 2, 3, 1);  // one row of 3 RGB texels: 9 bytes
    const std::vector<uint8_t> out = DrawTextureThroughTarget(rgb, 4, 4);
    // In row 2, column 0 lies left of the region and stays black, while columns 1 and 3 are its
    // two ends. Row 1 below must be untouched.
    EXPECT_EQ(Pixel(out, 4, 0, 2)[0], 0);
    EXPECT_EQ(Pixel(out, 4, 1, 2)[0], 255);
    EXPECT_EQ(Pixel(out, 4, 3, 2)[0], 255);
    EXPECT_EQ(Pixel(out, 4, 1, 1)[0], 0);
    delete rgb;
    delete t;
}

TEST_F(RHIGLRender, RenderToTargetAndBlit) {
    zavRHIRenderTarget *big = rhiState->CreateRenderTarget(0, 32, 32, true, RHI_PF_RGBA, RHI_IF_RGBA8, false);
    zavRHIRenderTarget *small = rhiState->CreateRenderTarget(1, 16, 8, false, RHI_PF_RGBA, RHI_IF_RGBA8, false);
    ASSERT_TRUE(big->IsComplete());
    ASSERT_TRUE(small->IsComplete());
    rhiState->BindRenderTarget(big);
    rhiState->SetClearColor(1, 0, 0, 1);
    rhiState->Clear(RHI_CLEAR_ALL);
    rhiState->UnbindRenderTarget();
    // The blit scales 32 x 32 down to 16 x 8. The source is one solid colour, so scaling can't
    // change the expected bytes.
    rhiState->BlitRenderTarget(small, big);
    std::vector<uint8_t> pixels(16 * 8 * 4);
    rhiState->ReadPixels(small, pixels.data());
    for (int i = 0; i < 16 * 8; i++) {
        ASSERT_EQ(pixels[i * 4 + 0], 255) << i;
        ASSERT_EQ(pixels[i * 4 + 1], 0) << i;
    }

    // From the window, scaled to the target.
    rhiState->SetClearColor(0, 0, 1, 1);
    // No target is bound, so this fills the window with blue while small still holds the red of
    // the first blit.
    rhiState->Clear(RHI_CLEAR_ALL);
    rhiState->BlitRenderTarget(small, nullptr);
    rhiState->ReadPixels(small, pixels.data());
    EXPECT_EQ(pixels[2], 255);
    EXPECT_EQ(pixels[0], 0);

    // Sampling the target as a texture.
    zavRHITexture *copy =
        rhiState->CreateTexture(nullptr, RHI_WRAP_CLAMP, RHI_FILTER_NEAREST, RHI_PF_RGBA, RHI_IF_RGBA8, 32, 32);
    // big is still red here: the steps since its clear wrote only to the window and to small.
    copy->CopyFramebuffer(big);
    const std::vector<uint8_t> out = DrawTextureThroughTarget(copy, 32, 32);
    EXPECT_EQ(Pixel(out, 32, 5, 5)[0], 255);
    delete copy;
    delete big;
    delete small;
}

TEST_F(RHIGLRender, OcclusionQueryCountsExactSamples) {
    zavRHIOcclusionQuery *q = rhiState->CreateOcclusionQuery();
    if (!rhiContext->SupportsOcclusionQuery()) {
        // The fallback run: no query object, and none ever pending or
        // reporting its thing hidden, so everything is drawn.
        EXPECT_FALSE(q->IsSupported());
        EXPECT_FALSE(q->IsAllocated());
        EXPECT_FALSE(q->IsPending());
        // The limit is far above what this window could count, and the answer must still be "not
        // hidden".
        EXPECT_FALSE(q->GetResult(1 << 30));
        delete q;
        return;
    }
    rhiState->Clear(RHI_CLEAR_ALL);
    rhiState->BindTexture(m_white);
    rhiShaderManager->BindDefaultShader();
    const uint8_t colour[4] = {255, 255, 255, 255};
    Vertex quad[4];
    Quad(quad, 10, 10, 30, 20, colour);  // 20 x 10 pixels
    q->Begin();
    rhiState->DrawElements(false, quad, QUAD_INDICES, 4, 6, 3, sizeof(Vertex), RHI_INDEX_16);
    q->End();
    // 200 samples passed, one more than the limit of 199, so the quad isn't hidden. Coverage is
    // 200 / 12288, about 0.0163.
    EXPECT_FALSE(q->GetResult(199));
    EXPECT_EQ(q->LastSamples(), 200);
    EXPECT_NEAR(q->Coverage(), 200.0f / (WIDTH * HEIGHT), 1e-7);

    // Behind a nearer quad with the depth test on, nothing passes.
    rhiState->SetDepthTest(true);
    Vertex front[4];
    Quad(front, 0, 0, 64, 64, colour);
    for (Vertex &v : front) {
        v.z = 0.5f;  // nearer than z 0 under this projection
    }
    // This quad covers the small one completely and must be drawn first, to fill the depth buffer.
    // The draws before it ran with the depth test off, which in GL also stops depth writes.
    rhiState->DrawElements(false, front, QUAD_INDICES, 4, 6, 3, sizeof(Vertex), RHI_INDEX_16);
    q->Begin();
    rhiState->DrawElements(false, quad, QUAD_INDICES, 4, 6, 3, sizeof(Vertex), RHI_INDEX_16);
    q->End();
    rhiState->Finish();
    while (q->IsPending()) {
        rhiState->Finish();
    }
    // No samples against a limit of 0 counts as hidden, so the limit itself is included.
    EXPECT_TRUE(q->GetResult(0));
    EXPECT_EQ(q->LastSamples(), 0);
    EXPECT_EQ(q->Coverage(), 0.0f);
    rhiState->SetDepthTest(false);
    delete q;
}

TEST_F(RHIGLRender, BrokenShaderReportsAndBindsNothing) {
    zavScratchDir scratch("zav_rhi_gl");
    ASSERT_TRUE(scratch.Made());
    const std::string dir = scratch.Path();
    const std::string vert = dir + "/broken.vert", frag = dir + "/broken.frag";
    FILE *f = std::fopen(vert.c_str(), "wb");
    std::fputs("#attrib 0\nvoid main() { gl_Position = vec4(attribPosition, 1.0) }\n", f);  // no ';'
    std::fclose(f);
    f = std::fopen(frag.c_str(), "wb");
    // The fragment source is valid, so the failure comes from the vertex source alone.
    std::fputs("void main() { gl_FragColor = vec4(1.0); }\n", f);
    std::fclose(f);
    Cvar_Set("zf_basepath", dir.c_str());
    Cvar_Set("developer", 1);

    // The capture has to exist before Compile runs, or the messages counted below would be missed.
    PrintCapture out;
    zavRHIShader *broken = rhiShaderManager->Compile("broken");
    // A failed compile gives back an object of its own carrying the error, not the default shader.
    ASSERT_NE(broken, rhiShaderManager->DefaultShader());
    EXPECT_TRUE(broken->HasLinkError());
    EXPECT_EQ(out.Count("Compile results for broken.vert:\n"), 1) << out.All();
    EXPECT_EQ(out.Count("zavShaderObj::Link: see log for shader compiler error"), 1);
    // -1 isn't a value GL gives for the current program, so the 0 expected below must come from
    // the query. It means that no program is in use.
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    EXPECT_EQ(RHI_CurrentShader(), nullptr);
    // Takes away an error flag the failed program may have raised, since TearDown expects none.
    zavGL::glGetError();

    // rmdir only removes an empty directory, so the two files go first.
    unlink(vert.c_str());
    unlink(frag.c_str());
    rmdir(dir.c_str());
}

}  // namespace
