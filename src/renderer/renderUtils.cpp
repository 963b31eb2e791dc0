/*
 * Sets up orthographic projections and draws flat quads and debug shapes. SetOrtho2D stores a
 * virtual screen size, which Offsets later turns into borders for the current window, so it must
 * run before the mouse, fitting and fullscreen helpers. Flat quads go through DrawQuad straight to
 * the render state, while 3-D shapes are appended to zavBatchedVertices and then flushed.
 * Statistics lines share one vertical cursor that each DrawStatLine call moves down.
 */
#include "renderer/renderUtils.h"

#include <cstdarg>
#include <cstdio>

#include "math/mathlib.h"
#include "platform/system.h"
#include "renderer/batchedVertices.h"
#include "renderer/font.h"
#include "renderer/renderResources.h"
#include "rhi/rhiMatrixStack.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiState.h"

namespace zavRenderUtils {

namespace {

float s_virtualWidth = 0.0f;
float s_virtualHeight = 0.0f;
float s_statLineCursor = 32.0f;

int WindowWidth() { return sys->m_width; }
int WindowHeight() { return sys->m_height; }

struct quadVertex_s {
    float x, y, z;
    float s, t;
    uint8_t r, g, b, a;
};
static_assert(sizeof(quadVertex_s) == 24, "immediate quad vertex must be 24 bytes");

// Corners run top left, top right, bottom left, bottom right. Both triangles share the diagonal
// 1-2 and wind counterclockwise when y runs down the screen.
const uint16_t s_quadIndices[6] = {0, 2, 1, 1, 2, 3};

// Offsets that widen a W x H virtual screen to the window's aspect, and the
// factor s of the widened axis.
void Offsets(bool stretch, float W, float H, float &xo, float &yo, float &s) {
    xo = yo = 0.0f;
    s = 1.0f;
    const int ratio = AspectRatio();
    if (stretch || ratio == ASPECT_4_3) {
        return;
    }
    const double r = static_cast<double>(ratio) / 65536.0;
    if (ratio > ASPECT_4_3) {
        // A 1920 x 1080 window gives r of about 1.778 and s of about 0.75. With W at 320, xo is
        // (320 - 240) / 2 = 40.
        s = static_cast<float>(4.0 / (3.0 * r));
        xo = (W - s * W) * 0.5f;
    } else {
        s = static_cast<float>(3.0 / (4.0 * r));
        yo = (H - s * W) * 0.5f;
    }
}

void BindWhite() { zavTexture::Bind(renderResources.whiteTexture.Get()); }

}  // namespace

// The shift is done in 64 bits because a 32-bit int would overflow from 32768 pixels on. The
// division truncates: 640 x 480 gives 87381, exactly ASPECT_4_3, so callers can compare with ==.
int AspectRatio() {
    const int h = WindowHeight();
    if (h == 0) {
        return ASPECT_4_3;
    }
    return static_cast<int>((static_cast<int64_t>(WindowWidth()) << 16) / h);
}

float VirtualWidth() { return s_virtualWidth; }
float VirtualHeight() { return s_virtualHeight; }

// Overwrites the current model-view and projection, so a caller that needs them back must push
// first, as DrawStatLine does. left must differ from right and top from bottom, since the
// differences are divisors.
void SetOrtho(float left, float top, float right, float bottom) {
    rhiMatrixStack.LoadIdentity(RHI_MATRIX_MODELVIEW);
    rhiMatrixStack.LoadIdentity(RHI_MATRIX_PROJECTION);
    zavMatrix m;
    for (float &v : m.m) {
        v = 0.0f;
    }
    // Sends left to -1 and right to +1, top to +1 and bottom to -1. With top 0 and bottom 240, y =
    // 240 gives 240 x (-2 / 240) + 1 = -1.
    m.m[0] = 2.0f / (right - left);
    m.m[5] = 2.0f / (top - bottom);
    m.m[10] = -1.0f;
    m.m[12] = -(left + right) / (right - left);
    m.m[13] = -(top + bottom) / (top - bottom);
    m.m[14] = 0.0f;
    m.m[15] = 1.0f;
    rhiMatrixStack.LoadMatrixMode(RHI_MATRIX_PROJECTION, m);
}

void SetOrthoWindow() { SetOrtho(0, 0, static_cast<float>(WindowWidth()), static_cast<float>(WindowHeight())); }

// The size is remembered but the stretch flag is not: later helpers call Offsets with stretch
// false. On a 1920 x 1080 window, 320 x 240 unstretched spans x from -40 to 360.
void SetOrtho2D(bool stretch, float width, float height) {
    s_virtualWidth = width;
    s_virtualHeight = height;
    float xo, yo, s;
    Offsets(stretch, width, height, xo, yo, s);
    SetOrtho(-xo, -yo, width + xo, height + yo);
}

void GetOrthoOffsets(float &xOffset, float &yOffset, float &scale) {
    Offsets(false, s_virtualWidth, s_virtualHeight, xOffset, yOffset, scale);
}

void VirtualToScreenRect(float &x, float &y) {
    const float W = s_virtualWidth;
    const float H = s_virtualHeight;
    float xo, yo, s;
    Offsets(false, W, H, xo, yo, s);
    const int ratio = AspectRatio();
    const float wp = ratio > ASPECT_4_3 ? s * W : W;
    const float hp = ratio < ASPECT_4_3 ? s * W : H;
    // 2W - wp equals W + 2 xo, the whole widened span. At 1920 x 1080 with a 320 x 240 screen,
    // pixel 0 maps to -40, pixel 960 to 160 and pixel 1920 to 360.
    x = (2.0f * W - wp) * (x / static_cast<float>(WindowWidth())) - xo;
    y = (2.0f * H - hp) * (y / static_cast<float>(WindowHeight())) - yo;
}

// On a wide window, narrows and centres a rectangle for a projection that stretches the virtual
// screen. At 1920 x 1080 and virtual width 320, x 0 and w 320 become 40 and 240, which covers 1440
// pixels, 4:3 against 1080.
void FitRectToAspect(float &x, float &y, float &w, float &h) {
    const int ratio = AspectRatio();
    if (ratio == ASPECT_4_3) {
        return;
    }
    float xo, yo, s;
    Offsets(false, s_virtualWidth, s_virtualHeight, xo, yo, s);
    if (ratio > ASPECT_4_3) {
        x = xo + x * s;
        w = w * s;
    } else {
        // The virtual height is 0 until SetOrtho2D stores one, hence the test before dividing.
        const float k = s_virtualHeight != 0.0f ? s * s_virtualWidth / s_virtualHeight : s;
        y = yo + y * k;
        h = h * k;
    }
}

void DrawQuad(float s1, float t1, float s2, float t2, float x, float y, float w, float h, uint8_t r, uint8_t g,
              uint8_t b, uint8_t a) {
    const quadVertex_s v[4] = {
        {x, y, 0, s1, t1, r, g, b, a},
        {x + w, y, 0, s2, t1, r, g, b, a},
        {x, y + h, 0, s1, t2, r, g, b, a},
        {x + w, y + h, 0, s2, t2, r, g, b, a},
    };
    rhiShaderManager->BindDefaultShader();
    rhiState->DrawElements(false, v, s_quadIndices, 4, 6, 3, sizeof(quadVertex_s), RHI_INDEX_16);
}

// White is only the vertex colour; no texture is bound here, so the previous binding stays in
// effect.
void DrawQuadWhite(float x, float y, float w, float h) { DrawQuad(0, 0, 1, 1, x, y, w, h, 255, 255, 255, 255); }

void DrawQuadColor(float x, float y, float w, float h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    DrawQuad(0, 0, 1, 1, x, y, w, h, r, g, b, a);
}

void DrawPicColor(const zavTexture *texture, float x, float y, uint8_t r, uint8_t g, uint8_t b, uint8_t a, float w,
                  float h) {
    if (texture == nullptr) {
        return;
    }
    // Each axis falls back by itself, with no scaling to match: w 64 and h 0 give 64 by the
    // texture's own height.
    if (w <= 0) {
        w = static_cast<float>(texture->Width());
    }
    if (h <= 0) {
        h = static_cast<float>(texture->Height());
    }
    zavTexture::Bind(texture);
    DrawQuad(0, 0, 1, 1, x, y, w, h, r, g, b, a);
}

void DrawPic(const zavTexture *texture, float x, float y, float w, float h) {
    DrawPicColor(texture, x, y, 255, 255, 255, 255, w, h);
}

void DrawFullscreenPic(const zavTexture *texture, float x, float y, float w, float h, uint8_t r, uint8_t g, uint8_t b,
                       uint8_t a) {
    float xo, yo, s;
    Offsets(false, s_virtualWidth, s_virtualHeight, xo, yo, s);
    zavTexture::Bind(texture);
    // Growing by the borders on both sides covers the widened range: 0 to 320 with xo 40 becomes x
    // -40, width 400.
    DrawQuad(0, 0, 1, 1, x - xo, y - yo, w + 2.0f * xo, h + 2.0f * yo, r, g, b, a);
}

void DrawFullscreenPicWhite(const zavTexture *texture, float x, float y, float w, float h) {
    DrawFullscreenPic(texture, x, y, w, h, 255, 255, 255, 255);
}

void DrawPicRegion(const zavTexture *texture, float x, float y, float s2, float t2) {
    if (texture == nullptr || texture->Width() <= 0 || texture->Height() <= 0) {
        return;
    }
    zavTexture::Bind(texture);
    // One unit shows one texel: 64 x 32 of a 256 x 128 texture ends at uv (0.25, 0.25).
    DrawQuad(0, 0, s2 / static_cast<float>(texture->Width()), t2 / static_cast<float>(texture->Height()), x, y, s2, t2,
             255, 255, 255, 255);
}

// All four edges count as inside, so two touching pictures both claim a point on their shared
// edge. The extent is OrigWidth by OrigHeight, not the Width and Height that DrawPicColor falls
// back to.
bool PointInPic(const zavTexture *texture, float rectX, float rectY, float px, float py) {
    if (texture == nullptr) {
        return false;
    }
    return px >= rectX && px <= rectX + static_cast<float>(texture->OrigWidth()) && py >= rectY &&
           py <= rectY + static_cast<float>(texture->OrigHeight());
}

// Any nonzero value selects max. The result refers into box and must not outlive it.
const zavVec3 &BoxCorner(const zavBBox &box, int which) { return which != 0 ? box.max : box.min; }

// Draws an upright quad above the segment from a to b with the bound texture. Its indices are
// fixed at 0 to 3, so the batch must hold no vertices on entry; DrawQuad4 offsets its indices
// instead.
void AddQuadIndexed(float ax, float ay, float bx, float by, float bottomZ, float topZ, uint8_t r, uint8_t g,
                    uint8_t b) {
    zavBatchedVertices::AddVertexRGBA(ax, ay, bottomZ, 0, 0, r, g, b, 255);
    zavBatchedVertices::AddVertexRGBA(bx, by, bottomZ, 1, 0, r, g, b, 255);
    zavBatchedVertices::AddVertexRGBA(ax, ay, topZ, 0, 1, r, g, b, 255);
    zavBatchedVertices::AddVertexRGBA(bx, by, topZ, 1, 1, r, g, b, 255);
    zavBatchedVertices::AddTriangle(0, 1, 2);
    zavBatchedVertices::AddTriangle(2, 1, 3);
    zavBatchedVertices::DrawTriangles();
}

void DrawQuadIndexed(float ax, float ay, float bx, float by, float bottomZ, float topZ, uint8_t r, uint8_t g,
                     uint8_t b) {
    BindWhite();
    AddQuadIndexed(ax, ay, bx, by, bottomZ, topZ, r, g, b);
}

// Points go in rows, not around the outline: p1 and p2 end the shared diagonal. Corners given in
// perimeter order would fold the quad over itself.
void DrawQuad4(const zavVec3 &p0, const zavVec3 &p1, const zavVec3 &p2, const zavVec3 &p3, uint8_t r, uint8_t g,
               uint8_t b, uint8_t a) {
    BindWhite();
    const uint8_t rgba[4] = {r, g, b, a};
    const uint16_t base = static_cast<uint16_t>(zavBatchedVertices::VertexCount());
    zavBatchedVertices::AddVertexPoint(p0, 0, 0, rgba);
    zavBatchedVertices::AddVertexPoint(p1, 1, 0, rgba);
    zavBatchedVertices::AddVertexPoint(p2, 0, 1, rgba);
    zavBatchedVertices::AddVertexPoint(p3, 1, 1, rgba);
    zavBatchedVertices::AddTriangle(base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2));
    zavBatchedVertices::AddTriangle(static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 1),
                                    static_cast<uint16_t>(base + 3));
    zavBatchedVertices::DrawTriangles();
}

void DrawBoundingBox(const zavBBox &box, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    BindWhite();
    const zavVec3 &mn = box.min;
    const zavVec3 &mx = box.max;
    const float xs[2] = {mn.x, mx.x};
    const float ys[2] = {mn.y, mx.y};
    const float zs[2] = {mn.z, mx.z};
    // i and j pick the two coordinates that stay fixed along an edge, so four passes of three
    // lines draw the twelve edges once each.
    for (int i = 0; i < 2; i++) {
        for (int j = 0; j < 2; j++) {
            // Edges along x, y and z.
            zavBatchedVertices::AddLine(xs[0], ys[i], zs[j], xs[1], ys[i], zs[j], r, g, b, a);
            zavBatchedVertices::AddLine(xs[i], ys[0], zs[j], xs[i], ys[1], zs[j], r, g, b, a);
            zavBatchedVertices::AddLine(xs[i], ys[j], zs[0], xs[i], ys[j], zs[1], r, g, b, a);
        }
    }
    zavBatchedVertices::DrawLines();
}

void AddSolidBox(const zavBBox &box) {
    // Two triangles for each of six faces, indexing the corners array below. With min below max
    // they wind counterclockwise seen from outside, so reordering corners means redoing this
    // table.
    static const uint16_t s_boxIndices[36] = {0, 1, 3, 4, 7, 5, 0, 4, 1, 1, 5, 6, 2, 6, 7, 4, 0, 3,
                                              1, 2, 3, 7, 6, 5, 2, 1, 6, 3, 2, 7, 7, 4, 3, 4, 5, 1};
    const zavVec3 &mn = box.min;
    const zavVec3 &mx = box.max;
    const zavVec3 corners[8] = {
        zavVec3(mx.x, mn.y, mn.z), zavVec3(mx.x, mn.y, mx.z), zavVec3(mn.x, mn.y, mx.z), zavVec3(mn.x, mn.y, mn.z),
        zavVec3(mx.x, mx.y, mn.z), zavVec3(mx.x, mx.y, mx.z), zavVec3(mn.x, mx.y, mx.z), zavVec3(mn.x, mx.y, mn.z),
    };
    // Checked before anything is added, so a full batch drops the box whole instead of leaving
    // some corners behind.
    if (!zavBatchedVertices::HasRoom(8)) {
        return;
    }
    const uint8_t black[4] = {0, 0, 0, 255};
    const uint16_t base = static_cast<uint16_t>(zavBatchedVertices::VertexCount());
    for (const zavVec3 &c : corners) {
        zavBatchedVertices::AddVertexPoint(c, 0, 0, black);
    }
    for (uint16_t i : s_boxIndices) {
        zavBatchedVertices::AddIndex(static_cast<uint16_t>(base + i));
    }
    zavBatchedVertices::DrawTriangles();
}

void DrawSolidBox(const zavBBox &box) {
    BindWhite();
    AddSolidBox(box);
}

void DrawRadius(float x, float y, float z, float radius, float height, uint8_t r, uint8_t g) {
    BindWhite();
    // 32 segments closing the circle.
    const int segments = 32;
    for (int i = 0; i < segments; i++) {
        const float a0 = zavMath::twoPi * static_cast<float>(i) / segments;
        // The remainder turns i + 1 = 32 into 0, so the last segment ends at exactly the angle
        // where the first began, without a rounding gap.
        const float a1 = zavMath::twoPi * static_cast<float>((i + 1) % segments) / segments;
        const float x0 = x + zavMath::Cos(a0) * radius;
        const float y0 = y + zavMath::Sin(a0) * radius;
        const float x1 = x + zavMath::Cos(a1) * radius;
        const float y1 = y + zavMath::Sin(a1) * radius;
        zavBatchedVertices::AddLine(x0, y0, z, x0, y0, z + height, r, g, 128, 255);
        zavBatchedVertices::AddLine(x0, y0, z, x1, y1, z, r, g, 128, 255);
        zavBatchedVertices::AddLine(x0, y0, z + height, x1, y1, z + height, r, g, 128, 255);
    }
    zavBatchedVertices::DrawLines();
}

void DrawOrigin(float x, float y, float z, float size) {
    BindWhite();
    rhiState->SetLineWidth(2.0f);
    zavBatchedVertices::AddLine(x, y, z, x + size, y, z, 255, 0, 0, 255);
    zavBatchedVertices::AddLine(x, y, z, x, y + size, z, 0, 255, 0, 255);
    zavBatchedVertices::AddLine(x, y, z, x, y, z + size, 0, 0, 255, 255);
    zavBatchedVertices::DrawLines();
    // Reset only after DrawLines, because the batched lines are drawn there. The width goes back
    // to 1, not to whatever it was before the call.
    rhiState->SetLineWidth(1.0f);
}

// Binds no texture, so the caller's binding applies. green runs the colour from red at 0 to yellow
// at 255.
void DrawLine(const zavVec3 &start, const zavVec3 &end, uint8_t green) {
    zavBatchedVertices::AddLine(start.x, start.y, start.z, end.x, end.y, end.z, 255, green, 0, 255);
    zavBatchedVertices::DrawLines();
}

void DrawArrow(const zavVec3 &start, const zavVec3 &end, uint8_t green) {
    static float s_sin[6];
    static float s_cos[6];
    static bool s_tables = false;
    if (!s_tables) {
        for (int i = 0; i < 6; i++) {
            const float a = zavMath::deg2Rad * 60.0f * static_cast<float>(i);
            s_sin[i] = zavMath::Sin(a);
            s_cos[i] = zavMath::Cos(a);
        }
        s_tables = true;
    }
    DrawLine(start, end, green);

    zavVec3 dir = end - start;
    const float length = dir.Unit();
    // The shaft is already drawn; with no length there is no direction to build a head from.
    if (length <= 0.0f) {
        return;
    }
    dir = dir * (1.0f / length);
    // Two axes across the direction span the ring, a tenth of the arrow back
    // from its end.
    const zavVec3 helper = zavMath::Fabs(dir.z) < 0.9f ? zavVec3(0, 0, 1) : zavVec3(1, 0, 0);
    zavVec3 side = dir.Cross(helper);
    side = side * (1.0f / side.Unit());
    const zavVec3 up = side.Cross(dir);
    // An arrow 10 long gets a ring of radius 0.5, centred 1 back from the tip.
    const float ringRadius = length * 0.05f;
    const zavVec3 centre = end - dir * (length * 0.1f);
    zavVec3 ring[6];
    for (int i = 0; i < 6; i++) {
        ring[i] = centre + side * (s_cos[i] * ringRadius) + up * (s_sin[i] * ringRadius);
    }
    // Six spokes and six ring edges, the last closing back to ring[0]; each DrawLine flushes by
    // itself.
    for (int i = 0; i < 6; i++) {
        DrawLine(ring[i], end, green);
        DrawLine(ring[i], ring[(i + 1) % 6], green);
    }
}

void DrawStatLine(const char *label, const char *format, ...) {
    static char s_buffer[1024];
    va_list args;
    va_start(args, format);
    // Longer output is cut to 1023 characters plus the terminator.
    std::vsnprintf(s_buffer, sizeof(s_buffer), format, args);
    va_end(args);

    // Both pushes must precede SetOrtho, which overwrites the top of each stack; the pops below
    // restore the caller's matrices.
    rhiMatrixStack.PushIdentity(RHI_MATRIX_MODELVIEW);
    rhiMatrixStack.PushIdentity(RHI_MATRIX_PROJECTION);
    SetOrtho(0, 0, static_cast<float>(WindowWidth()), static_cast<float>(WindowHeight()));
    zavFont *font = zavFont::Load("confont");
    if (label != nullptr) {
        font->DrawStringColor(0xFF00FF00u, label, 32.0f, s_statLineCursor, 1.0f, false);
    }
    font->DrawStringColor(0xFF00FFFFu, s_buffer, 192.0f, s_statLineCursor, 1.0f, false);
    rhiMatrixStack.PopMatrixMode(RHI_MATRIX_PROJECTION);
    rhiMatrixStack.PopMatrixMode(RHI_MATRIX_MODELVIEW);
    // Successive lines land at 32, 48, 64 and so on, even when the label is null. Nothing here
    // starts over, so the caller must set the cursor before each new page.
    s_statLineCursor += 16.0f;
}

float GetStatLineCursor() { return s_statLineCursor; }
void SetStatLineCursor(float y) { s_statLineCursor = y; }
float *StatLineCursor() { return &s_statLineCursor; }

}  // namespace zavRenderUtils
