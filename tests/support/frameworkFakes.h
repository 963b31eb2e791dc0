// Explicit fakes of the framework's links to the render resources, the
// console and sound, for tests that run the session or the console without
// them: nothing is drawn, read or played, and the console takes no event.
// Tests derive from them to record what they check.
#pragma once

#include <cstdint>
#include <cstdio>

#include "framework/console.h"
#include "framework/screenshot.h"
#include "framework/session.h"

// The session's host without a renderer, console or sound.
class zavFakeSessionHost : public zavSessionHost {
public:
    void InitRenderer() override {}
    void InitConsole() override {}
    void InitSound() override {}
    void ShutdownSound() override {}
    void ShutdownRenderer() override {}
    void BeginFrame() override {}
    void DrawConsole() override {}
    void EndFrame() override {}
    void UpdateSound() override {}
    void UpdateSocial() override {}
    bool ConsoleProcessInput(const gameEvent *) override { return false; }
    void ConsoleTick(int) override {}
};

// The console's drawing without fonts: nothing drawn, every text 0 wide.
class zavFakeConsoleDrawer : public zavConsoleDrawer {
public:
    zavFont *LoadFont(const char *) override { return nullptr; }
    void BeginOverlay(int, int) override {}
    void DrawString(zavFont *, const char *, float, float, uint32_t) override {}
    float StringWidth(zavFont *, const char *, int) override { return 0.0f; }
    void DrawQuads(const zavConsoleQuad *, int) override {}
};

// The session's renderer without a rendering interface: nothing is read,
// written or drawn.
class zavFakeSessionRenderer : public zavSessionRenderer {
public:
    bool WriteScreenPNG(FILE *) override { return false; }
    void SetReadBuffer(int) override {}
    void ClearFrame() override {}
    void SwapBuffers() override {}
    void DrawStatLine(const char *, int) override {}
    void SkipStatLine() override {}
    bool GetRHIStats(zavSessionRHIStats &) override { return false; }
    bool LoadCursor(const char *, int, int) override { return false; }
    void DrawCursor(int, int) override {}
};
