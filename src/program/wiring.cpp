// The program's wiring: every slot through which a lower library calls up is
// installed here, and only here.
#include "program/wiring.h"

#include "core/slot.h"
#include "framework/memHeap.h"
#include "framework/session.h"
#include "game/base/gameScene.h"
#include "game/base/gameScripts.h"
#include "game/gameExports.h"
#include "game/gameLocal.h"
#include "movie/moviePlayer.h"
#include "platform/crashLog.h"
#include "platform/startupTask.h"
#include "platform/system.h"
#include "renderer/batchedVertices.h"
#include "renderer/font.h"
#include "renderer/image.h"
#include "renderer/lensFlare.h"
#include "renderer/materialManager.h"
#include "renderer/modelManager.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "renderer/sprite.h"
#include "rhi/rhiContext.h"
#include "rhi/rhiMatrixStack.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiState.h"
#include "scene/postProcess.h"
#include "scene/renderScene.h"
#include "script/scriptSystem.h"
#include "sound/sound.h"
#include "tools/toolCommands.h"

namespace {

// The renderer and sound as the session's start-up, loop and quit call them;
// the console, the session's screenshots, bug reports, overlays and the heap
// overlay draw through it.
class zavEngineHost : public zavSessionHost {
public:
    void InitRenderer() override {
        rhiContext->Init();
        rhiState->Init();
        rhiMatrixStack.Init();
        rhiShaderManager->Init();
        // The rest of its programs are made once the loading screen shows.
        renderResources.InitFirstFrame();
        materialManager.Init();
        modelManager.m_numModels = 0;
        zavLensFlares::Init();
        zavSprite::Init();
        renderPostProcess->Init();
    }
    void StartSound() override { m_soundStart.Start("sound_start", StartSoundWork, nullptr); }
    void FinishSound() override { m_soundStart.Finish(); }
    void ShutdownSound() override {
        // A quit during the start-up waits for the device first.
        FinishSound();
        soundSystem->Shutdown();
    }
    void ShutdownRenderer() override {
        // A quit signal inside a frame stops its drawing: said for the log of a slow frame's quit.
        const zavRHIStats stats = rhiState->GetStats();
        if (stats.drawsRefused > 0) {
            sys->Printf("Drawing stopped by the quit signal: %u draws not made\n", stats.drawsRefused);
        }
        m_cursor = nullptr;
        renderPostProcess->Shutdown();
        zavModelManager::PurgeUnused();
        zavPurge(&g_heapModel);
        zavLensFlares::Shutdown();
        zavSprite::Shutdown();
        materialManager.Shutdown();
        renderResources.Shutdown();
    }
    void EndFrame() override {
        rhiState->SwapBuffers();
        zavRenderUtils::SetStatLineCursor(32.0f);
    }
    void UpdateSound() override { soundSystem->Update(); }

    bool WriteScreenPNG(FILE *file) override {
        zavImage image;
        image.ReadScreen();
        return image.WritePNG(file);
    }
    void SetReadBuffer(int buffer) override { rhiState->SetReadBuffer(buffer); }
    void ClearFrame() override { rhiState->Clear(RHI_CLEAR_ALL); }
    void SwapBuffers() override { rhiState->SwapBuffers(); }
    void DrawStatLine(const char *label, int value) override { zavRenderUtils::DrawStatLine(label, "%i", value); }
    void SkipStatLine() override { zavRenderUtils::SetStatLineCursor(zavRenderUtils::GetStatLineCursor() + 16.0f); }
    bool GetRHIStats(zavSessionRHIStats &out) override {
        const zavRHIStats s = rhiState->GetStats();
        out = {static_cast<int32_t>(s.stateChanges),
               static_cast<int32_t>(s.textureBinds),
               static_cast<int32_t>(s.bufferBinds),
               static_cast<int32_t>(s.drawCalls),
               s.allocTextures,
               s.allocVertexBuffers,
               s.allocIndexBuffers,
               s.allocRenderTargets,
               s.allocQueries};
        return true;
    }
    bool LoadCursor(const char *name, int wrap, int filter) override {
        m_cursor = renderResources.CacheTexture(name, wrap, filter);
        return m_cursor.Get() != nullptr;
    }
    void DrawCursor(int x, int y) override {
        if (m_cursor.Get() == nullptr) {
            return;
        }
        zavRenderUtils::SetOrtho(0.0f, 0.0f, static_cast<float>(sys->m_width), static_cast<float>(sys->m_height));
        rhiState->SetBlend(true);
        rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
        zavRenderUtils::DrawPic(m_cursor.Get(), static_cast<float>(x), static_cast<float>(y), 0.0f, 0.0f);
    }

    zavFont *LoadFont(const char *name) override { return zavFont::Load(name); }
    void BeginOverlay(int width, int height) override {
        zavRenderUtils::SetOrtho(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
        rhiState->SetDepthTest(false);
        rhiState->SetBlend(true);
        rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
    }
    void DrawString(zavFont *font, const char *text, float x, float y, uint32_t colour) override {
        if (font != nullptr) {
            font->DrawStringColor(colour, text, x, y, 1.0f, false);
        }
    }
    float StringWidth(zavFont *font, const char *text, int maxLength) override {
        return font != nullptr ? font->StringWidth(text, 1.0f, maxLength) : 0.0f;
    }
    void DrawQuads(const zavConsoleQuad *quads, int count) override {
        rhiShaderManager->BindDefaultShader();
        zavTexture::Bind(renderResources.whiteTexture.Get());
        for (int i = 0; i < count; i++) {
            const zavConsoleQuad &q = quads[i];
            zavBatchedVertices::AddQuad(q.x, q.y, 0.0f, q.width, q.height, 0.0f, 0.0f, 1.0f, 1.0f, q.rgba[0], q.rgba[1],
                                        q.rgba[2], q.rgba[3]);
        }
        zavBatchedVertices::DrawTriangles();
    }

    void DrawOverlayText(const char *text, float x, float y, const uint8_t rgba[4]) override {
        zavFont_DrawOverlayText(text, x, y, rgba);
    }

private:
    static const char *StartSoundWork(void *) { return soundSystem->Start(); }

    zavRefPtr<zavTexture> m_cursor;
    zavStartupTask m_soundStart;
};

zavEngineHost s_engineHost;

// The movie player's developer statistics lines.
class zavEngineMovieStatLines : public zavMovieStatLines {
public:
    void DrawStatLine(float y, const char *label, const char *value) override {
        zavRenderUtils::SetStatLineCursor(y);
        zavRenderUtils::DrawStatLine(label, "%s", value);
    }
};

zavEngineMovieStatLines s_movieStatLines;

}  // namespace

void Program_Wire() {
    // The session's game and host; the platform's quit is the session's.
    sessionGame.Install(&gameLocal);
    sessionHost.Install(&s_engineHost);
    systemHost.Install(&session);
    zavTools_LinkCommands();
    // The heap statistics overlay shares the statistics line.
    zavHeap::SetStatLineCursor(zavRenderUtils::StatLineCursor());
    // The movie player's developer statistics lines go through the renderer.
    movieStatLines.Install(&s_movieStatLines);
    // Scripts: the script manager itself answers the game (start-up, level
    // and map scripts, statistics, the script objects it makes).
    gameScripts.Install(&scriptManager);
    // The scene renderer answers the game (level set-up, drawing, views).
    gameScene.Install(&renderScene);
    // The sound system's reverb follows the pawn.
    soundPlayer.Install(&Game_SoundPlayer());
    // Start-up check: an empty slot is reported here, before a call into it
    // fails its check.
    Slot_CheckWiring([](const char *name) { sys->Warning("Program wiring: slot %s is empty\n", name); });
}
