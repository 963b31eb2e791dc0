// Shared set-up of the menu tests: a recording render state with the render
// resources (for "_white"), a game link that records what the menus ask of
// the game object (menus opened and closed, sounds, text), and a test font in
// which every printable character is 8 x 16 units at scale 1.
//
//   class MyTest : public MenuFixture {};
//   TEST_F(MyTest, X) { link.flags = MCF_DOWN; menu.NavigateItems(&ev); EXPECT_EQ(link.sounds.size(), 1u); }
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/cvar.h"
#include "framework/session.h"
#include "game/menu/menu.h"
#include "game/menu/menuObject.h"
#include "game/translation.h"
#include "platform/input.h"
#include "renderer/batchedVertices.h"
#include "renderer/fakeRHI.h"
#include "renderer/font.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "renderer/rendererFixtures.h"
#include "rhi/rhiMatrixStack.h"
#include "support/gameFakes.h"

struct DrawnText {
    std::string text;
    float x, y, scale;
    bool centre;
    uint32_t colour1, colour2;
    bool big;
};

class RecordingLink : public zavFakeMenuLink {
public:
    void ShowMenu(int id) override { shown.push_back(id); }
    void CloseMenu(bool all) override { closed.push_back(all); }
    void PlaySound(const char *shader) override { sounds.push_back(shader); }
    zavFont *BigFont() override { return bigFont; }
    zavFont *SmallFont() override { return smallFont; }
    void DrawBigText(const char *text, float x, float y, float scale, bool centre, uint32_t c1, uint32_t c2) override {
        texts.push_back({text, x, y, scale, centre, c1, c2, true});
    }
    void DrawSmallText(const char *text, float x, float y, float scale, bool centre, uint32_t c1,
                       uint32_t c2) override {
        texts.push_back({text, x, y, scale, centre, c1, c2, false});
    }
    uint32_t MenuFlags() override { return flags; }
    void SetMenuFlags(uint32_t f) override { flags = f; }

    uint32_t flags = 0;
    zavFont *bigFont = nullptr;
    zavFont *smallFont = nullptr;
    std::vector<int> shown;
    std::vector<bool> closed;
    std::vector<std::string> sounds;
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
        rhiMatrixStack->Init();
        renderResourcesLocal.Init();
        Menu_SetGameLink(&link);
        zavMenu::SetCursorShown(false);
        inputSys->mouseX = 0;
        inputSys->mouseY = 0;
        zavMenu::SetLastMousePosition(0, 0);
        g_language.Set("0");
        zavRenderUtils::SetOrtho2D(false, 320, 240);
    }
    void TearDown() override {
        Menu_SetGameLink(nullptr);
        g_language.Set("0");
        zavFont::PurgeAll();
        renderResourcesLocal.Release();
    }
    // Mounts the test font and gives it to the link as both game fonts.
    void UseFonts() {
        pak = std::make_unique<MountedPak>(std::vector<zipItem>{{"fonts/menutest.zfont", EvenFontText()}});
        link.bigFont = link.smallFont = zavFont::Load("menutest");
    }

    FakeRHI rhi;
    RecordingLink link;
    std::unique_ptr<MountedPak> pak;
};

inline gameEvent KeyDown(int key) { return gameEvent{ev_keydown, key, 0, 0, 0}; }
inline gameEvent NoEvent() { return gameEvent{ev_mouse, 0, 0, 0, 0}; }
