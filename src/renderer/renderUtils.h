// zavRenderUtils: the screen and debug drawing helpers.
//
// 2-D: orthographic set-ups (the window, or a virtual 4:3 screen widened to
// the window's aspect), textured and coloured quads. 3-D debug: lines, boxes,
// circles, axes and arrows through the global batched vertices. Each helper
// draws before it returns; the only state kept is the remembered virtual size
// and the statistics line cursor.
//
//   zavRenderUtils::SetOrtho2D(false, 320, 240);          // menus and HUD
//   zavRenderUtils::DrawPic(tex, 10, 10, 0, 0);           // the texture's own size
//   zavRenderUtils::SetStatLineCursor(32);
//   zavRenderUtils::DrawStatLine("Draw Calls", "%i", n);  // next line 16 lower
#pragma once

#include <cstdint>

#include "platform/system.h"

class zavTexture;
class zavBBox;
class zavVec3;

namespace zavRenderUtils {

// Exactly 4:3 as a 16.16 fixed-point aspect ratio.
constexpr int ASPECT_4_3 = 0x15555;

// Identity model-view; projection maps (left, top) to the top-left corner.
void SetOrtho(float left, float top, float right, float bottom);
void SetOrthoWindow();
// A virtual W x H screen, widened on the long axis to keep its aspect
// unless stretch is set.
void SetOrtho2D(bool stretch, float width, float height);
// A window pixel (the mouse) into the units of the widened virtual range.
void VirtualToScreenRect(float &x, float &y);
// The widening offsets and factor of the remembered virtual size.
void GetOrthoOffsets(float &xOffset, float &yOffset, float &scale);
int AspectRatio();
float VirtualWidth();
float VirtualHeight();

// One quad of the bound texture with the default program, not batched.
void DrawQuad(float s1, float t1, float s2, float t2, float x, float y, float w, float h, uint8_t r, uint8_t g,
              uint8_t b, uint8_t a);
void DrawQuadWhite(float x, float y, float w, float h);
void DrawQuadColor(float x, float y, float w, float h, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// w or h of 0 or less takes the texture's size.
void DrawPicColor(const zavTexture *texture, float x, float y, uint8_t r, uint8_t g, uint8_t b, uint8_t a, float w,
                  float h);
void DrawPic(const zavTexture *texture, float x, float y, float w, float h);
void DrawFullscreenPic(const zavTexture *texture, float x, float y, float w, float h, uint8_t r, uint8_t g, uint8_t b,
                       uint8_t a);
void DrawFullscreenPicWhite(const zavTexture *texture, float x, float y, float w, float h);
// uv from (0, 0) to (s2 / texture width, t2 / texture height), at (x, y) over s2 x t2.
void DrawPicRegion(const zavTexture *texture, float x, float y, float s2, float t2);
bool PointInPic(const zavTexture *texture, float rectX, float rectY, float px, float py);
void FitRectToAspect(float &x, float &y, float &w, float &h);

const zavVec3 &BoxCorner(const zavBBox &box, int which);
void AddQuadIndexed(float ax, float ay, float bx, float by, float bottomZ, float topZ, uint8_t r, uint8_t g, uint8_t b);
void DrawQuadIndexed(float ax, float ay, float bx, float by, float bottomZ, float topZ, uint8_t r, uint8_t g,
                     uint8_t b);
void DrawQuad4(const zavVec3 &p0, const zavVec3 &p1, const zavVec3 &p2, const zavVec3 &p3, uint8_t r, uint8_t g,
               uint8_t b, uint8_t a);
void DrawBoundingBox(const zavBBox &box, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void DrawSolidBox(const zavBBox &box);
void AddSolidBox(const zavBBox &box);
void DrawRadius(float x, float y, float z, float radius, float height, uint8_t r, uint8_t g);
void DrawOrigin(float x, float y, float z, float size);
void DrawLine(const zavVec3 &start, const zavVec3 &end, uint8_t green);
void DrawArrow(const zavVec3 &start, const zavVec3 &end, uint8_t green);

// Label at x 32 in green, the formatted value at x 192 in yellow, console
// font, window projection; then the cursor moves 16 down.
void DrawStatLine(const char *label, const char *format, ...) ZAV_PRINTF(2, 3);
float GetStatLineCursor();
void SetStatLineCursor(float y);
// The cursor itself, shared with the heap statistics overlay.
float *StatLineCursor();

}  // namespace zavRenderUtils
