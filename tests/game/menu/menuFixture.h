// Shared set-up of the menu tests: a recording render state with the render
// resources (for "_white"), the game object's real menu stack and flag word,
// a game screen that records the game's text in place of drawing it, menu
// sounds played through the real playback onto a recording sound system, and
// a test font in which every printable character is 8 x 16 units at scale 1.
//
// The stack starts with two root menus open, so a close from the menu under
// test shows as the stack losing a level, and a close of all as it emptying.
//
//   class MyTest : public MenuFixture {};
//   TEST_F(MyTest, X) { menuStack.SetMenuFlags(MCF_DOWN); menu.NavigateItems(&ev); EXPECT_EQ(sounds.played.size(), 1u);
//   }
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/cvar.h"
#include "framework/session.h"
#include "game/base/gameText.h"
#include "game/base/runState.h"
#include "game/base/translation.h"
#include "game/gameLocal.h"
#include "game/menu/menu.h"
#include "game/menu/menuObject.h"
#include "game/menu/menuStack.h"
#include "platform/input.h"
#include "renderer/batchedVertices.h"
#include "renderer/fakeRHI.h"
#include "renderer/font.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "renderer/rendererFixtures.h"
#include "rhi/rhiMatrixStack.h"
#include "support/gameFakes.h"
#include "support/shaderSoundFakes.h"

struct DrawnText {
    std::string text;
    float x, y, scale;
    bool centre;
    uint32_t colour1, colour2;
    bool big;
    // What of the x axis the window shows under the matrices of the draw.
    float left = 0.0f, right = 0.0f;
};

// The game's text, recorded in place of being drawn.
class RecordingTextScreen : public zavGameScreen {
public:
    void DrawShadowedText(bool big, zavFont *, const char *text, float x, float y, float scale, bool centre,
                          uint32_t c1, uint32_t c2) override {
        DrawnText t{text, x, y, scale, centre, c1, c2, big};
        // Window x (-1 to 1) = (x mv[0] + mv[12]) p[0] + p[12]: the 2-D
        // drawing scales and moves, it does not turn.
        const zavMatrix &p = rhiMatrixStack.GetMatrix(RHI_MATRIX_PROJECTION);
        const zavMatrix &mv = rhiMatrixStack.GetMatrix(RHI_MATRIX_MODELVIEW);
        if (p.m[0] != 0.0f && mv.m[0] != 0.0f) {
            t.left = ((-1.0f - p.m[12]) / p.m[0] - mv.m[12]) / mv.m[0];
            t.right = ((1.0f - p.m[12]) / p.m[0] - mv.m[12]) / mv.m[0];
        }
        texts.push_back(t);
    }
    std::vector<DrawnText> texts;
};

// A printable-character font: every glyph 8 wide and 16 high.
inline std::string EvenFontText() {
    std::string s = "mapchar {";
    for (int c = 32; c < 127; c++) {
        s += " " + std::to_string(c) + " 0 0 8 16 0";
    }
    return s + " }";
}

class MenuFixture : public ::testing::Test {
protected:
    // Builds every menu; the settings bind the cvars registered by then.
    static void InitMenus() { zavMenu::InitAll(); }
    void SetUp() override {
        rhiMatrixStack.Init();
        renderResources.Init();
        gameText.SetScreen(&screen);
        sounds.Install();
        zavRecordingShaderSounds::Mount({MENU_SOUND_STEP, MENU_SOUND_ACTION, MENU_SOUND_DISABLED});
        m_bDrawCursor = session.CursorShown();
        m_bGrabWanted = inputSys->grabWanted;
        menuStack.SetMenuFlags(0);
        OpenRoot();
        zavMenu::HidePointer();
        inputSys->mouseX = 0;
        inputSys->mouseY = 0;
        g_language.Set("0");
        zavRenderUtils::SetOrtho2D(false, 320, 240);
    }
    void TearDown() override {
        menuStack.CloseMenu(true);
        runState.SetPaused(false);
        menuStack.SetMenuFlags(0);
        gameText.SetFonts(nullptr, nullptr);
        gameText.SetScreen(nullptr);
        session.ShowCursor(m_bDrawCursor);
        inputSys->grabWanted = m_bGrabWanted;
        sounds.Uninstall();
        g_language.Set("0");
        zavFont::PurgeAll();
        renderResources.Release();
    }
    // Mounts the test font and gives it to the game as both fonts.
    void UseFonts() {
        pak = std::make_unique<MountedPak>(std::vector<zipItem>{{"fonts/menutest.zfont", EvenFontText()}});
        zavFont *font = zavFont::Load("menutest");
        gameText.SetFonts(font, font);
    }
    // The stack back to the root menus alone.
    void OpenRoot() {
        menuStack.CloseMenu(true);
        for (int id : rootMenus) {
            menuStack.ShowMenu(id);
        }
    }
    // The ids of the menus opened over the root, the first opened first.
    std::vector<int> Opened() const {
        std::vector<int> ids;
        const zavArray<int> &stack = menuStack.MenuStack();
        for (unsigned i = static_cast<unsigned>(rootMenus.size()); i < stack.Length(); i++) {
            ids.push_back(stack[i]);
        }
        return ids;
    }
    // Levels closed from the root while nothing was opened over it.
    int Closed() const { return static_cast<int>(rootMenus.size()) - menuStack.MenuDepth(); }

    // Two levels, so that closing one level and closing all differ; opened
    // in SetUp. A fixture testing one of them picks others.
    std::vector<int> rootMenus = {MENU_MAIN, MENU_LEVELKEYS};
    zavGameLocal &game = gameLocal;
    FakeRHI rhi;
    RecordingTextScreen screen;
    zavRecordingShaderSounds sounds;
    std::unique_ptr<MountedPak> pak;

private:
    bool m_bDrawCursor = false;
    bool m_bGrabWanted = false;
};

inline gameEvent_s KeyDown(int key) { return gameEvent_s{ev_keydown, key, 0, 0, 0}; }
inline gameEvent_s NoEvent() { return gameEvent_s{ev_mouse, 0, 0, 0, 0}; }
