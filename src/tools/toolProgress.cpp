#include "tools/toolProgress.h"

#include "framework/console.h"
#include "platform/input.h"
#include "platform/system.h"
#include "renderer/font.h"
#include "renderer/renderUtils.h"
#include "rhi/rhiState.h"

namespace {

zavToolProgressLocal s_toolProgressLocal;

// Before the window is up (or in tests) there is nothing to draw on.
bool HasWindow() { return rhiState != nullptr && sys->GetWindow() != nullptr; }

}  // namespace

zavToolProgress *toolProgress = &s_toolProgressLocal;

void zavToolProgressLocal::Begin() {
    if (!HasWindow()) {
        return;
    }
    zavRenderUtils::SetOrthoWindow();
}

void zavToolProgressLocal::Show(const char *text) {
    if (!HasWindow()) {
        return;
    }
    rhiState->Clear(RHI_CLEAR_ALL);
    // The window stays responsive; the events wait in the queue until the
    // main loop runs again.
    inputSys->PollInput();
    zavFont *font = console != nullptr ? console->GetFont() : nullptr;
    if (font != nullptr && text != nullptr) {
        static const uint8_t yellow[4] = {255, 255, 0, 255};
        font->DrawString(text, 8.0f, 8.0f, 1.0f, false, yellow, yellow);
    }
    rhiState->Finish();
    sys->SwapBuffers();
}
