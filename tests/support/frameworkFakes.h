// Explicit fakes of the framework's session host and game, for tests that run
// the session or the console without the renderer, sound or game: nothing is
// drawn, read or played, every text is 0 wide and the game does nothing.
// Tests derive from them to record what they check.
#pragma once

#include <cstdint>
#include <cstdio>

#include "framework/session.h"
#include "framework/sessionHost.h"

class zavFakeSessionHost : public zavSessionHost {
public:
    void InitRenderer() override {}
    void StartSound() override {}
    void FinishSound() override {}
    void ShutdownSound() override {}
    void ShutdownRenderer() override {}
    void EndFrame() override {}
    void UpdateSound() override {}

    bool WriteScreenPNG(FILE *) override { return false; }
    void SetReadBuffer(int) override {}
    void ClearFrame() override {}
    void SwapBuffers() override {}
    void DrawStatLine(const char *, int) override {}
    void SkipStatLine() override {}
    bool GetRHIStats(zavSessionRHIStats &) override { return false; }
    bool LoadCursor(const char *, int, int) override { return false; }
    void DrawCursor(int, int) override {}

    zavFont *LoadFont(const char *) override { return nullptr; }
    void BeginOverlay(int, int) override {}
    void DrawString(zavFont *, const char *, float, float, uint32_t) override {}
    float StringWidth(zavFont *, const char *, int) override { return 0.0f; }
    void DrawQuads(const zavConsoleQuad *, int) override {}

    void DrawOverlayText(const char *, float, float, const uint8_t[4]) override {}
};

class zavFakeSessionGame : public zavSessionGame {
public:
    void Init() override {}
    void Start() override {}
    void Tick() override {}
    void Draw() override {}
    bool ProcessInput(const gameEvent_s *) override { return false; }
    void Stop() override {}
    void PrintInfo(FILE *) override {}
};
