// Program entry: wires the game and the subsystems above the platform into
// the session, then hands control to the system object, which starts
// everything in its fixed order and runs the main loop. It never returns.
#include <exception>

#include "framework/memHeap.h"
#include "framework/session.h"
#include "game/gameLocal.h"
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
// call them. Render resources, materials, models, lens flares, sprites and
// post-processing have no start-up or shutdown work yet; the console does
// not exist yet.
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
    }
    void InitSound() override { s_silentSound.Init(); }
    void ShutdownSound() override { s_silentSound.Shutdown(); }
    void ShutdownRenderer() override {
        // What the model manager cached lives in "model".
        zavPurge(&g_heapModel);
    }
    void BeginFrame() override { rhiState->Clear(RHI_CLEAR_ALL); }
    void EndFrame() override { rhiState->SwapBuffers(); }
    void UpdateSound() override { s_silentSound.Update(); }
};

zavEngineHost s_engineHost;

}  // namespace

int main(int argc, char **argv) {
    session->SetGame(&zavGame::cLocal);
    session->SetHost(&s_engineHost);
    try {
        sys->Main(argc, argv);
    } catch (const std::exception &) {
        sys->Error("Exception caught in main: see CRASHLOG.TXT for info\n");
    } catch (...) {
        sys->Error("Exception caught in main: see CRASHLOG.TXT for info\n");
    }
    return 0;
}
