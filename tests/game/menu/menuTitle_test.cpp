// The title, pause and key overview menus: their buttons and what each one
// asks of the game, which of them close on "menu_back", and the key overview's
// icon file and its lit and tinted icons.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/base/hubTable.h"
#include "game/base/runState.h"
#include "game/flow/hubManager.h"
#include "game/game.h"
#include "game/gameLocal.h"
#include "game/menu/menu.h"
#include "game/menu/menuConfirm.h"
#include "game/menu/menuStack.h"
#include "game/menu/menuTitle.h"
#include "game/save/saveGame.h"
#include "menuFixture.h"
#include "platform/system.h"
#include "support/fakeSystem.h"
#include "support/hubTableAccess.h"
#include "support/translationFakes.h"

namespace {

// The console's "quit" shuts the system down: counted here instead.
int s_quits = 0;
class QuitCountingSystem : public zavFakeSystem {
public:
    void Shutdown() override { s_quits++; }
};

class TitleMenus : public MenuFixture {
protected:
    void SetUp() override {
        InitMenus();
        // The title, pause and key menus are under test.
        rootMenus = {MENU_AUDIO, MENU_VIDEO};
        MenuFixture::SetUp();
        savedTranslation = translation;
        translation = &keysAsTexts;
        // The game object starts its games for real, out of a level: the
        // request names the map at once.
        gameScripts.Install(&scripts);
        runState.GameVariables().Empty();
        runState.GameVariables().Add("g_startmap", "maps/new.map");
        runState.GameVariables().Add("g_trainingmap", "maps/training.map");
        runState.GameVariables().Add("g_restartmap", "maps/restart.map");
        runState.SetPendingState(0);
        s_quits = 0;
    }
    void TearDown() override {
        runState.SetPendingState(0);
        runState.SetGameState(0);
        runState.GameVariables().Empty();
        gameScripts.Install(nullptr);
        translation = savedTranslation;
        MenuFixture::TearDown();
    }
    // What the game was asked since the last call: the map a game start
    // requested, then "quit" for each quit.
    static std::vector<std::string> Calls() {
        std::vector<std::string> out;
        if (runState.PendingState() == GS_LOADMAP) {
            out.emplace_back(hubTable.PendingMapName().c_str());
            runState.SetPendingState(0);
        }
        for (; s_quits > 0; s_quits--) {
            out.emplace_back("quit");
        }
        return out;
    }
    // The button, then the requests it made, as the game's tick takes them.
    static void Press(zavMenuObject *w) {
        w->callback(w);
        hubManager.TakeRequests();
    }
    // Yes in the confirm box, with the quit counted.
    static void Yes() {
        QuitCountingSystem counting;
        zavSystem *saved = sys;
        sys = &counting;
        zavMenuConfirm::Callback()(nullptr);
        hubManager.TakeRequests();
        sys = saved;
    }
    void FadeIn(zavMenu *m) {
        m->DeselectItems();
        m->selected = m->lastSelected = -1;
        m->Show();
        for (int i = 0; i < 20; i++)
            m->Tick();
    }

    zavFakeGameScripts scripts;
    zavUntranslated keysAsTexts;
    zavTranslation *savedTranslation = nullptr;
};

struct ButtonCase {
    const char *label;
    float x1, y1, x2, y2;
};

void ExpectButtons(zavMenu *m, const std::vector<ButtonCase> &cases) {
    ASSERT_EQ(m->NumWidgets(), static_cast<int>(cases.size()));
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(i);
        zavMenuObject *w = m->Widget(static_cast<int>(i));
        EXPECT_STREQ(w->GetInfo()->GetName(), "zavMenuObjectButton");
        EXPECT_STREQ(w->label.c_str(), cases[i].label);
        EXPECT_FLOAT_EQ(w->rect.x1, cases[i].x1);
        EXPECT_FLOAT_EQ(w->rect.y1, cases[i].y1);
        EXPECT_FLOAT_EQ(w->rect.x2, cases[i].x2);
        EXPECT_FLOAT_EQ(w->rect.y2, cases[i].y2);
        EXPECT_EQ(w->align, 1);
    }
}

TEST_F(TitleMenus, TitleHasFiveButtons) {
    ExpectButtons(zavMenu::Get(MENU_MAIN), {{"$str_096", 70, 188.5f, 250, 206.5f},
                                            {"$str_097", 70, 208.5f, 250, 226.5f},
                                            {"$str_089", 70, 228.5f, 250, 246.5f},
                                            {"$str_098", 70, 248.5f, 250, 266.5f},
                                            {"$str_099", 70, 268.5f, 250, 286.5f}});
}

TEST_F(TitleMenus, TitleButtonsActions) {
    zavMenu *m = zavMenu::Get(MENU_MAIN);
    Press(m->Widget(0));
    EXPECT_EQ(Calls(), std::vector<std::string>{"maps/new.map"});
    EXPECT_EQ(menuStack.MenuDepth(), 0);  // a new game closes every menu
    OpenRoot();
    Press(m->Widget(1));
    EXPECT_EQ(Calls(), std::vector<std::string>{"maps/training.map"});
    EXPECT_EQ(menuStack.MenuDepth(), 0);
    OpenRoot();
    Press(m->Widget(2));
    Press(m->Widget(3));
    EXPECT_EQ(Opened(), (std::vector<int>{MENU_LOAD, MENU_OPTIONS}));
}

// The warning that progress is lost comes only when a game runs: the
// title's Quit with none asks the question alone.
TEST_F(TitleMenus, QuitAsksFirstAndQuitsOnYes) {
    const struct {
        int state;
        const char *line2;
    } cases[] = {{GS_NONE, ""}, {GS_LEVEL, "$str_012"}};
    zavMenu *m = zavMenu::Get(MENU_MAIN);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        Calls();
        OpenRoot();
        runState.SetGameState(c.state);
        Press(m->Widget(4));
        ASSERT_EQ(Opened(), std::vector<int>{MENU_CONFIRM});
        EXPECT_TRUE(Calls().empty());
        auto *box = static_cast<zavMenuConfirm *>(zavMenu::Get(MENU_CONFIRM));
        EXPECT_STREQ(box->line1.c_str(), "$str_010");
        EXPECT_STREQ(box->line2.c_str(), c.line2);
        ASSERT_NE(zavMenuConfirm::Callback(), nullptr);
        Yes();
        EXPECT_EQ(Calls(), std::vector<std::string>{"quit"});
    }
}

TEST_F(TitleMenus, TitleRunsButtonOnSelectRelease) {
    zavMenu *m = zavMenu::Get(MENU_MAIN);
    FadeIn(m);
    EXPECT_EQ(m->selected, 0);
    menuStack.SetMenuFlags(MCF_SELECT_RELEASED);
    m->Tick();
    hubManager.TakeRequests();
    menuStack.SetMenuFlags(0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"maps/new.map"});
}

// "menu_back" and "menu_activate" never close the title menu; the pause
// menu and the key overview close on either.
TEST_F(TitleMenus, BackClosesPauseAndKeysButNotTitle) {
    const struct {
        int id;
        uint32_t flag;
        bool closes;
    } cases[] = {
        {MENU_MAIN, MCF_BACK, false},     {MENU_MAIN, MCF_ACTIVATE, false}, {MENU_PAUSE, MCF_BACK, true},
        {MENU_PAUSE, MCF_ACTIVATE, true}, {MENU_LEVELKEYS, MCF_BACK, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        OpenRoot();
        menuStack.SetMenuFlags(c.flag);
        gameEvent_s ev = NoEvent();
        const bool used = zavMenu::Get(c.id)->ProcessInput(&ev);
        EXPECT_EQ(used, c.closes);
        EXPECT_EQ(Closed(), c.closes ? 1 : 0);
        EXPECT_EQ(menuStack.MenuFlags(), c.closes ? 0u : c.flag);
    }
    menuStack.SetMenuFlags(0);
}

// The footer's two lines stay below the button panel in any window: full
// size where they fit, shrunk with the menu in a short one.
TEST_F(TitleMenus, FooterStaysBelowThePanel) {
    const float heights[] = {97.0f, 150.0f, 300.0f, 401.0f, 402.0f, 480.0f, 600.0f, 720.0f, 1080.0f};
    for (float h : heights) {
        const float s = zavMenuMain::FooterScale(h);
        const float panelBottom = h * zavMenuMain::PANEL_BOTTOM / 320.0f;
        EXPECT_GE(h - 32.0f * s, panelBottom - 1e-3f) << h;
        EXPECT_LE(s, 1.0f) << h;
        EXPECT_GT(s, 0.01f) << h;
        if (h >= 402.0f) {
            EXPECT_EQ(s, 1.0f) << h;
        }
    }
    // Shrinks in proportion to the window, as the menu does.
    EXPECT_NEAR(zavMenuMain::FooterScale(150.0f) * 2.0f, zavMenuMain::FooterScale(300.0f), 1e-5f);
}

TEST_F(TitleMenus, PauseHasSixButtons) {
    ExpectButtons(zavMenu::Get(MENU_PAUSE), {{"$str_100", 70, 122.5f, 250, 140.5f},
                                             {"$str_089", 70, 142.5f, 250, 160.5f},
                                             {"$str_098", 70, 162.5f, 250, 180.5f},
                                             {"$str_101", 70, 182.5f, 250, 200.5f},
                                             {"$str_011", 70, 202.5f, 250, 220.5f},
                                             {"$str_099", 70, 222.5f, 250, 240.5f}});
}

TEST_F(TitleMenus, PauseButtonsActions) {
    zavMenu *m = zavMenu::Get(MENU_PAUSE);
    Press(m->Widget(0));
    EXPECT_EQ(Closed(), 1);
    OpenRoot();
    Press(m->Widget(1));
    Press(m->Widget(2));
    Press(m->Widget(3));
    EXPECT_EQ(Opened(), (std::vector<int>{MENU_LOAD, MENU_OPTIONS, MENU_LEVELKEYS}));

    const struct {
        int button;
        const char *line1;
        const char *call;
    } asks[] = {{4, "$str_011", "maps/restart.map"}, {5, "$str_010", "quit"}};
    for (const auto &a : asks) {
        SCOPED_TRACE(a.button);
        Calls();
        OpenRoot();
        // The pause menu is play's: a game runs while it asks.
        runState.SetGameState(GS_LEVEL);
        Press(m->Widget(a.button));
        runState.SetGameState(0);
        ASSERT_EQ(Opened(), std::vector<int>{MENU_CONFIRM});
        auto *box = static_cast<zavMenuConfirm *>(zavMenu::Get(MENU_CONFIRM));
        EXPECT_STREQ(box->line1.c_str(), a.line1);
        EXPECT_STREQ(box->line2.c_str(), "$str_012");
        EXPECT_TRUE(Calls().empty());
        Yes();
        EXPECT_EQ(Calls(), std::vector<std::string>{a.call});
    }
}

// The pause menu opened from play starts on "Resume" whatever the mouse did
// in play: looking around moves the pointer while play holds it, and the
// release of that hold puts it back in the middle of the window, over
// "Load game". Neither is a move in the menu. A move the player makes there
// is: the pointer shows and lights the item under it.
TEST_F(TitleMenus, PauseFromPlayStartsOnResumeAfterLookingAround) {
    const struct { int width, height; } windows[] = {{1280, 720}, {640, 480}};
    const int savedWidth = sys->m_width;
    const int savedHeight = sys->m_height;
    zavMenu *m = zavMenu::Get(MENU_PAUSE);
    for (const auto &w : windows) {
        SCOPED_TRACE(std::to_string(w.width) + "x" + std::to_string(w.height));
        sys->m_width = w.width;
        sys->m_height = w.height;
        menuStack.CloseMenu(true);  // play: no menu open
        m->selected = m->lastSelected = -1;
        // Mouse-look in play carried the pointer to the window's corner.
        inputSys->mouseX = w.width - 1;
        inputSys->mouseY = w.height - 1;
        menuStack.ShowMenu(MENU_PAUSE);
        ASSERT_EQ(menuStack.CurrentMenu(), m);
        // The next poll lets go of the mouse, which centres the pointer:
        // the program's placing, no move of the player's.
        inputSys->mouseX = w.width / 2;
        inputSys->mouseY = w.height / 2;
        zavRenderUtils::SetOrtho2D(false, 320.0f, 320.0f);  // as the pause menu draws
        float vx = static_cast<float>(inputSys->mouseX);
        float vy = static_cast<float>(inputSys->mouseY);
        zavRenderUtils::VirtualToScreenRect(vx, vy);
        const zavMenuRect &load = m->Widget(1)->rect;
        ASSERT_TRUE(vx > load.x1 && vx < load.x2 && vy > load.y1 && vy < load.y2)
            << "the window's middle (" << vx << ", " << vy << ") is not on \"Load game\"";
        for (int i = 0; i < 40; i++) {
            m->Tick();
        }
        EXPECT_FALSE(zavMenu::CursorShown()) << "the pointer is drawn as if the player had moved it";
        EXPECT_EQ(m->selected, 0) << "a key would act on \"" << m->Widget(m->selected)->label.c_str() << "\"";
        EXPECT_TRUE(m->Widget(0)->selected);
        EXPECT_FALSE(m->Widget(1)->selected);
        // The player moves the pointer onto "Options".
        const zavMenuRect &options = m->Widget(2)->rect;
        const float wantY = (options.y1 + options.y2) * 0.5f;
        inputSys->mouseY = static_cast<int>(static_cast<float>(inputSys->mouseY) * wantY / vy);
        inputSys->pointerMoves++;
        m->Tick();
        EXPECT_TRUE(zavMenu::CursorShown());
        EXPECT_EQ(m->selected, 2);
    }
    sys->m_width = savedWidth;
    sys->m_height = savedHeight;
}

// ---- key overview ----

const char *const ICON_FILE = R"(
Icon_Set_1 { icon_1 "keyA" icon_3 "keyC" }
Icon_Set_2 { icon_1 "keyA" icon_2 "noSuchBlock" icon_3 "keyB" }
Icon_Set_3 { icon_1 "keyFar" }
Icon_Set_5 { something "else" }
keyA { pic "gfx/keyA.tga" bitNum 2 hubID 1 }
keyB { pic "gfx/keyB.tga" }
keyC { pic "gfx/keyA.tga" bitNum 0 hubID 0 }
keyFar { pic "gfx/keyA.tga" hubID 7 }
)";

class LevelKeys : public TitleMenus {
protected:
    void SetUp() override {
        TitleMenus::SetUp();
        pak = std::make_unique<MountedPak>(std::vector<zipItem>{
            {"defs/levelIconInfo.txt", ICON_FILE},
            {"gfx/keyA.tga", SolidTGA(16, 8, 32, 255, 255, 255)},
            {"gfx/keyB.tga", SolidTGA(8, 8, 32, 255, 255, 255)},
            {"gfx/hud/h_veskicon.tga", SolidTGA(12, 12, 32, 255, 255, 255)},
        });
        zavHubTableTestAccess::Hubs(hubTable).Resize(2);
    }
    void TearDown() override {
        keys.ReleaseImages();
        TitleMenus::TearDown();
    }
    // The 4-vertex quads drawn at (x, y) (their top-left corner).
    std::vector<const FakeDraw *> QuadsAt(float x, float y) {
        std::vector<const FakeDraw *> out;
        for (const FakeDraw &d : rhi.draws) {
            if (d.vertices.size() != 4)
                continue;
            float mx = 1e9f, my = 1e9f;
            for (const auto &v : d.vertices) {
                mx = std::min(mx, v.x);
                my = std::min(my, v.y);
            }
            if (std::abs(mx - x) < 1e-3f && std::abs(my - y) < 1e-3f)
                out.push_back(&d);
        }
        return out;
    }

    zavMenuLevelKeys keys;  // outside the table
};

TEST_F(LevelKeys, ReadsIconSetsUpToTheFirstGap) {
    keys.Init();
    const auto &set1 = keys.IconSet(0);
    ASSERT_EQ(set1.Length(), 1u);  // icon_3 after a missing icon_2 is not read
    EXPECT_NE(set1[0].image.Get(), nullptr);
    EXPECT_EQ(set1[0].bitNum, 2);
    EXPECT_EQ(set1[0].hub, 1);

    const auto &set2 = keys.IconSet(1);
    ASSERT_EQ(set2.Length(), 3u);
    EXPECT_EQ(set2[1].image.Get(), nullptr);  // its block is missing
    EXPECT_EQ(set2[2].hub, 0);                // hubID absent: hub 0
    EXPECT_EQ(set2[2].bitNum, 0);

    ASSERT_EQ(keys.IconSet(2).Length(), 1u);
    EXPECT_EQ(keys.IconSet(2)[0].hub, -1);  // hub 7 of 2
    for (int s : {3, 4, 5, 6, 7})
        EXPECT_EQ(keys.IconSet(s).Length(), 0u) << s;
    EXPECT_NE(keys.PieceImage(), nullptr);

    ASSERT_EQ(keys.NumWidgets(), 1);
    zavMenuObject *back = keys.Widget(0);
    EXPECT_STREQ(back->label.c_str(), "$str_059");
    EXPECT_FLOAT_EQ(back->rect.y1, 273.33334f);
    EXPECT_FLOAT_EQ(back->rect.y2, 291.33334f);
    Press(back);
    EXPECT_EQ(Closed(), 1);
}

TEST_F(LevelKeys, MissingFileLeavesRowsEmpty) {
    keys.LoadIcons("defs/nothere.txt");
    for (int s = 0; s < zavMenuLevelKeys::NUM_LEVELS; s++)
        EXPECT_EQ(keys.IconSet(s).Length(), 0u);
}

TEST_F(LevelKeys, PiecesLitByTheirBitsAndTintedOtherwise) {
    keys.Init();
    keys.fade = 1.0f;
    runState.GameVariables().Add("veskPieceFlags", "5");
    rhi.draws.clear();
    keys.Draw();
    for (int row = 0; row < 8; row++) {
        SCOPED_TRACE(row);
        auto quads = QuadsAt(110.0f, 39.0f + 20.0f * row);
        ASSERT_EQ(quads.size(), 1u);
        const auto &v = quads[0]->vertices[0];
        const bool lit = row == 0 || row == 2;
        EXPECT_EQ(v.r, lit ? 255 : 55);
        EXPECT_EQ(v.b, 255);
        EXPECT_EQ(v.a, lit ? 255 : 200);
        // Half the 12 x 12 image.
        float maxX = -1e9f;
        for (const auto &q : quads[0]->vertices)
            maxX = std::max(maxX, q.x);
        EXPECT_FLOAT_EQ(maxX - 110.0f, 6.0f);
    }
}

TEST_F(LevelKeys, NoPieceIconsWithoutTheVariable) {
    keys.Init();
    keys.fade = 1.0f;
    rhi.draws.clear();
    keys.Draw();
    for (int row = 0; row < 8; row++)
        EXPECT_TRUE(QuadsAt(110.0f, 39.0f + 20.0f * row).empty()) << row;
}

TEST_F(LevelKeys, KeysLitFromTheHubBits) {
    keys.Init();
    keys.fade = 1.0f;
    zavHubTableTestAccess::Hubs(hubTable)[1].keyBits = 0x4;  // bit 2 of hub 1
    zavHubTableTestAccess::Hubs(hubTable)[0].keyBits = 0x0;
    rhi.draws.clear();
    keys.Draw();
    auto row1 = QuadsAt(138.0f, 39.0f);
    ASSERT_EQ(row1.size(), 1u);
    EXPECT_EQ(row1[0]->vertices[0].r, 255);
    EXPECT_EQ(row1[0]->vertices[0].a, 255);
    // Row 2: entry 0 (hub 1 bit 2) lit, entry 1 has no image, entry 2 (hub 0) tinted.
    EXPECT_EQ(QuadsAt(138.0f, 59.0f).size(), 1u);
    EXPECT_TRUE(QuadsAt(158.0f, 59.0f).empty());
    auto tinted = QuadsAt(178.0f, 59.0f);
    ASSERT_EQ(tinted.size(), 1u);
    EXPECT_EQ(tinted[0]->vertices[0].r, 55);
    EXPECT_EQ(tinted[0]->vertices[0].a, 200);
    // Row 3's hub is outside the table: never drawn.
    EXPECT_TRUE(QuadsAt(138.0f, 79.0f).empty());

    // The bits are read at every draw.
    zavHubTableTestAccess::Hubs(hubTable)[0].keyBits = 0x1;
    rhi.draws.clear();
    keys.Draw();
    tinted = QuadsAt(178.0f, 59.0f);
    ASSERT_EQ(tinted.size(), 1u);
    EXPECT_EQ(tinted[0]->vertices[0].r, 255);
}

TEST_F(LevelKeys, HubTableShrunkAfterInitIsNotRead) {
    keys.Init();
    keys.fade = 1.0f;
    hubTable.Clear();
    rhi.draws.clear();
    keys.Draw();
    EXPECT_TRUE(QuadsAt(138.0f, 39.0f).empty());
}

TEST_F(LevelKeys, TitleAndRowNumbers) {
    UseFonts();
    keys.Init();
    keys.fade = 1.0f;
    screen.texts.clear();
    keys.Draw();
    ASSERT_GE(screen.texts.size(), 9u);
    EXPECT_EQ(screen.texts[0].text, "$str_102");
    EXPECT_FLOAT_EQ(screen.texts[0].x, 160.0f);
    EXPECT_FLOAT_EQ(screen.texts[0].y, 19.0f);
    EXPECT_TRUE(screen.texts[0].centre);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(screen.texts[1 + i].text, std::to_string(i + 1));
        EXPECT_FLOAT_EQ(screen.texts[1 + i].x, 82.0f);
        EXPECT_FLOAT_EQ(screen.texts[1 + i].y, 39.0f + 20.0f * i);
        EXPECT_FALSE(screen.texts[1 + i].centre);
    }
}

}  // namespace
