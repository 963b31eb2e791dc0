// Screenshots, bug reports and the session's statistics overlays.
//
// `screenshot` asks for the next frame: the main loop calls
// zavSessionLocal::WritePendingScreenShot after the overlays are drawn and
// before the buffers are swapped (after a swap the back buffer is undefined),
// which writes the first free "shot%03d.png" under the base path.
// `bugit <title>` writes "<title>.txt" (the game's description of its state)
// and "<title>.png" (one clean frame without console or overlays). `statrhi`
// toggles the rendering interface's counters.
//
// The session is framework code and never includes the renderer: everything
// that touches pixels goes through zavSessionRenderer, which the render
// resources' side implements and installs:
//
//   Session_SetRenderer(&myRenderer);
//   session->ScreenShot();                    // from the command
//   ...draw frame, overlays...
//   sessionLocal->WritePendingScreenShot();   // before the swap
//
// A file that could not be written is reported with a warning and never
// printed as written.
#pragma once

#include <cstdint>
#include <cstdio>

class zavCvar;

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

// What screenshots, bug reports and the overlays need from the renderer. The
// program's wiring installs the engine's.
class zavSessionRenderer {
public:
    virtual ~zavSessionRenderer() = default;
    // zavImage::ReadScreen of the current read buffer, then zavImage::WritePNG
    // into file (opened "wb" by the caller, who closes it). False when nothing
    // could be written.
    virtual bool WriteScreenPNG(FILE *) = 0;
    // zavRHIState::SetReadBuffer (1 front, 2 back).
    virtual void SetReadBuffer(int) = 0;
    // zavRHIState::Clear of colour, depth and stencil.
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
};

// Installs the renderer side; null removes it (a screenshot then warns, and
// the frame's other renderer calls fail their check).
void Session_SetRenderer(zavSessionRenderer *renderer);
zavSessionRenderer *Session_GetRenderer();

// Whether a bug report title may name files under the base path: a plain
// file name (no separator, no "." or "..", no drive colon, no control
// character, not empty).
bool Session_IsPlainFileName(const char *title);

// Whether a screenshot waits for the next WritePendingScreenShot.
bool Session_ScreenShotPending();

extern zavCvar cl_bugreportsavebackbuffer;
