// Program entry: wires the game and the subsystems above the platform into
// the session, then hands control to the system object, which starts
// everything in its fixed order and runs the main loop. It never returns.
#include "framework/console.h"
#include "framework/memHeap.h"
#include "framework/session.h"
#include "game/gameLocal.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "renderer/standIns.h"
#include "rhi/rhiContext.h"
#include "rhi/rhiHost.h"
#include "rhi/rhiMatrixStack.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiState.h"
#include "system/sound.h"
#include "system/system.h"

namespace {

// Sound is not started yet: the base object's bodies do nothing.
zavSound s_silentSound;

bool HostConfigExists() { return sys->ConfigExists(); }
void HostReadConfigFile(const char *name) { sys->ReadConfigFile(name); }
int HostTime() { return session->m_time; }

// The renderer, console and sound as the start-up, the loop and the quit
// call them. Post-processing has no start-up or shutdown work yet.
class zavEngineHost : public zavSessionHost {
public:
    void InitRenderer() override {
        zavRHIHost &host = RHI_GetHost();
        host.configExists = HostConfigExists;
        host.readConfigFile = HostReadConfigFile;
        host.time = HostTime;
        rhiContext->Init();
        rhiState->Init();
        rhiMatrixStack->Init();
        rhiShaderManager->Init();
        renderResources->Init();
        zavMaterialManager::Init();
        modelManager.m_numModels = 0;
        zavLensFlares::Init();
        zavSprite::Init();
    }
    void InitConsole() override { console->Init(); }
    void InitSound() override { s_silentSound.Init(); }
    void ShutdownSound() override { s_silentSound.Shutdown(); }
    void ShutdownRenderer() override {
        zavModelManager::PurgeUnused();
        zavPurge(&g_heapModel);
        zavLensFlares::Shutdown();
        zavSprite::Shutdown();
        zavMaterialManager::Shutdown();
        renderResources->Shutdown();
    }
    void BeginFrame() override { rhiState->Clear(RHI_CLEAR_ALL); }
    void DrawConsole() override { console->Draw(); }
    void EndFrame() override {
        rhiState->SwapBuffers();
        zavRenderUtils::SetStatLineCursor(32.0f);
    }
    void UpdateSound() override { s_silentSound.Update(); }
    bool ConsoleProcessInput(const gameEvent *ev) override { return console->ProcessInput(ev); }
    void ConsoleTick(int time) override { console->Tick(time); }
};

zavEngineHost s_engineHost;

}  // namespace

int main(int argc, char **argv) {
    session->SetGame(&zavGame::cLocal);
    session->SetHost(&s_engineHost);
    try {
        sys->Main(argc, argv);
    } catch (...) {
        sys->Error("Exception caught in main: see CRASHLOG.TXT for info\n");
    }
    return 0;
}
