// What the framework's session, console, screenshots and heap overlay need
// from the parts above it: the renderer and render resources, and sound. The framework never includes their headers;
// the program installs the engine's host into the "session.host" slot.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/slot.h"

struct gameEvent_s;
class zavFont;  // the render resources' font; only passed back to the host

// One flat-coloured rectangle, in window pixels from the top-left corner.
struct zavConsoleQuad {
    float x;
    float y;
    float width;
    float height;
    uint8_t rgba[4];
};

// The rendering interface's counters shown by `statrhi`.
struct zavSessionRHIStats {
    int32_t stateChanges;
    int32_t textureBinds;
    int32_t bufferBinds;
    int32_t drawCalls;
    int32_t allocTextures;
    int32_t allocVertexBuffers;
    int32_t allocIndexBuffers;
    int32_t allocRenderTargets;
    int32_t allocQueries;
};

class zavSessionHost {
public:
    virtual ~zavSessionHost() = default;

    // Start-up, right after the window and GL context exist.
    virtual void InitRenderer() = 0;
    // The sound system's start, begun in its old place on a thread of its
    // own where there is one (it needs nothing the steps beside it touch),
    // and finished before the game's start: its lines printed before the
    // main thread's of meanwhile, as in the old order, and a failure fatal
    // there, before anything of meanwhile is printed (zavStartupTask).
    virtual void StartSound() = 0;
    virtual void FinishSound() = 0;
    // The quit, in this order: sound (a start still going finished first),
    // then the renderer.
    virtual void ShutdownSound() = 0;
    virtual void ShutdownRenderer() = 0;
    // The end of a frame the session has drawn (the game, the console, the
    // statistics and the cursor): present it and reset the statistics line
    // cursor.
    virtual void EndFrame() = 0;
    virtual void UpdateSound() = 0;

    // Screenshots, bug reports, the statistics overlays and the cursor.
    // zavImage::ReadScreen of the current read buffer, then zavImage::WritePNG
    // into file (opened "wb" by the caller, who closes it). False when nothing
    // could be written.
    virtual bool WriteScreenPNG(FILE *) = 0;
    // zavRHIState::SetReadBuffer (1 front, 2 back).
    virtual void SetReadBuffer(int) = 0;
    // zavRHIState::Clear of colour, depth and stencil; also the start of
    // every frame.
    virtual void ClearFrame() = 0;
    // zavRHIState::SwapBuffers.
    virtual void SwapBuffers() = 0;
    // zavRenderUtils::DrawStatLine(label, "%i", value) at the shared line cursor.
    virtual void DrawStatLine(const char *, int) = 0;
    // Advances the shared line cursor by one line without drawing.
    virtual void SkipStatLine() = 0;
    // zavRHIState's counters; false when there is no rendering interface.
    virtual bool GetRHIStats(zavSessionRHIStats &) = 0;
    // zavRenderResources::CacheTexture(name, wrap, filter), kept for DrawCursor.
    virtual bool LoadCursor(const char *, int, int) = 0;
    // Window-sized ortho, blending (4, 5), the cursor texture at its own size
    // with its top-left corner at (x, y).
    virtual void DrawCursor(int, int) = 0;

    // The console's drawing. Colours are packed 0xAABBGGRR (red in the
    // lowest byte).
    // zavFont::Load: the named font, loaded on first use.
    virtual zavFont *LoadFont(const char *) = 0;
    // An orthographic projection over (0, 0)-(width, height), y growing
    // downward; depth test off; alpha blending with (4, 5).
    virtual void BeginOverlay(int, int) = 0;
    // zavFont::DrawStringColor at scale 1, not centred; top-left at (x, y).
    virtual void DrawString(zavFont *, const char *, float, float, uint32_t) = 0;
    // zavFont::StringWidth at scale 1; maxLength 0 measures the whole text.
    virtual float StringWidth(zavFont *, const char *, int) = 0;
    // The white texture bound, the quads batched and drawn in one call.
    virtual void DrawQuads(const zavConsoleQuad *, int) = 0;

    // One text of the heap overlay in the console font, top-left at (x, y).
    virtual void DrawOverlayText(const char *text, float x, float y, const uint8_t rgba[4]) = 0;
};

extern zavSlot<zavSessionHost> sessionHost;
