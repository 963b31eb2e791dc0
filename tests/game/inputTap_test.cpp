// Keys and clicks from the SDL event to the game, with the bindings of the
// generated default.cfg: the platform's translation posts into the session's
// queue, a session pass drains it into the bindings and ticks the game, and
// the title menu's buttons and the player's command see the result. A press
// and release that arrive within one tick count once; at a slow frame rate,
// whose ticks run back to back, each tick takes the input of its moment.
// What the console takes never reaches a menu or the game. On a real OpenGL
// context, every menu, however it is opened, lights exactly one item on its
// first frame, the one Enter then chooses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/actions.h"
#include "framework/console.h"
#include "framework/cvar.h"
#include "framework/keys.h"
#include "framework/session.h"
#include "framework/zpf.h"
#include "game/base/playerCmd.h"
#include "game/base/runState.h"
#include "game/flow/playLoop.h"
#include "game/gameClasses.h"
#include "game/gameLocal.h"
#include "game/menu/menu.h"
#include "game/menu/menuObject.h"
#include "game/menu/menuStack.h"
#include "game/player/player.h"
#include "platform/sdl/inputSDL.h"
#include "platform/timer.h"
#include "renderer/fakeRHI.h"
#include "renderer/glContext.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "rhi/rhiMatrixStack.h"
#include "sound/sound.h"
#include "support/fakeInput.h"
#include "support/fakeSound.h"
#include "support/fakeTimer.h"
#include "support/frameworkFakes.h"
#include "support/gameFakes.h"
#include "support/scratchDir.h"

#ifndef ZAV_DEFAULT_CFG
#error "ZAV_DEFAULT_CFG must name the generated package's default.cfg"
#endif

namespace {

// One clock for the whole run: the session remembers its last reading.
uint32_t s_clockMs = 1000;

class StepTimer : public zavFakeTimer {
public:
    uint32_t GetMS() override { return s_clockMs; }
    uint32_t GetTicks() override { return s_clockMs; }
};

class QuietSound : public zavFakeSound {
public:
    int GetNumSources() override { return 0; }
};

// The play loop of these tests keeps the menu commands each tick saw (the
// game's play loop opens the pause menu on "menu_activate") and whether the
// player's command, built for the tick, held the attack.
class IdleLoop : public zavGameLoop {
public:
    void Init() override {}
    void Start() override {}
    void Stop() override {}
    void Draw() override {}
    void Tick() override {
        flags.push_back(menuStack.MenuFlags());
        attacks.push_back((gamePlayer.cmd.buttons & BC_ATTACK) != 0);
        // As the game's play loop does.
        if (pauseOnActivate && (menuStack.MenuFlags() & MCF_ACTIVATE) != 0) {
            menuStack.ShowMenu(MENU_PAUSE);
        }
    }
    void PrintInfo(FILE *) override {}
    bool ProcessInput(const gameEvent_s *) override { return false; }
    std::vector<uint32_t> flags;
    std::vector<bool> attacks;  // per tick: attack held
    bool pauseOnActivate = false;
};

// The session's host (the session itself gives the real console the input
// first); a frame may be cleared and read by the test.
class ConsoleHost : public zavFakeSessionHost {
public:
    void ClearFrame() override {
        if (clearFrame) {
            clearFrame();
        }
    }
    void EndFrame() override {
        if (endFrame) {
            endFrame();
        }
    }
    std::function<void()> clearFrame;
    std::function<void()> endFrame;
};

int s_optionsOpened = 0;
std::vector<int> s_chosen;

class TapTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (RealGL()) {
            m_gl = std::make_unique<GLWindow>(GL_WIDTH, GL_HEIGHT);
            if (!m_gl->ok) {
                ZAV_SKIP() << "no OpenGL context: " << m_gl->why;
            }
        }
        ASSERT_TRUE(m_scratch.Made());
        m_dir = m_scratch.Path();
        m_oldBase = zf_basepath.GetString();
        zf_basepath.Set(m_dir.c_str());
        Key_UnbindAll();
        std::ofstream(m_dir + "/game.zpf", std::ios::binary) << std::string("PK\x05\x06", 4) << std::string(18, '\0');
        // The bindings a first run reads.
        std::ifstream cfg(ZAV_DEFAULT_CFG, std::ios::binary);
        ASSERT_TRUE(cfg.good()) << ZAV_DEFAULT_CFG;
        std::ofstream(m_dir + "/default.cfg", std::ios::binary) << cfg.rdbuf();

        m_oldTimer = timerSys;
        timerSys = &m_timer;
        m_oldSound = soundSystem;
        soundSystem = &m_sound;
        m_oldInput = inputSys;
        inputSys = &m_input;
        if (!RealGL()) {
            m_rhi.emplace();
        }
        rhiMatrixStack.Init();
        renderResources.Init();

        // The real game's links, as the program's wiring installs them,
        // under an idle level, the real player object and no scripts.
        Game_RegisterClasses();
        gameScene.Install(&m_noScene);
        m_game.SetPlayLoop(&m_loop);
        gameScripts.Install(&m_noScripts);
        m_game.Init();
        // The run Init began has its own pages: their widgets, as the game's start makes them.
        zavMenu::InitAll();
        m_sdl.hasFocus = true;
        m_oldGame = sessionGame.Held();
        sessionGame.Install(&m_game);
        sessionHost.Install(&m_host);
        session.m_eventQueue.Clear();
        s_optionsOpened = 0;
    }
    void TearDown() override {
        if (m_gl != nullptr && !m_gl->ok) {
            return;
        }
        RestoreCallbacks();
        menuStack.CloseMenu(true);
        runState.SetPendingState(GS_NONE);
        m_game.Tick();
        runState.SetPaused(false);
        gameScene.Install(nullptr);
        m_game.SetPlayLoop(&playLoop);
        gameScripts.Install(nullptr);
        sessionGame.Install(m_oldGame);
        sessionHost.Install(nullptr);
        session.m_eventQueue.Clear();
        console->Close();
        console->ClearInput();
        renderResources.Release();
        timerSys = m_oldTimer;
        soundSystem = m_oldSound;
        inputSys = m_oldInput;
        Key_UnbindAll();
        zf_basepath.Set(m_oldBase.c_str());
    }

    static zavSession &Local() { return session; }

    // One frame of one tick (a frame no longer than a tick runs exactly one).
    void Pass() {
        s_clockMs += 16;
        ASSERT_TRUE(Local().RunPass());
    }
    // A frame of a third of a second, as software rendering of a big level
    // gives: the ticks due run back to back. The keys given were pressed
    // (true) or released during the gap before it, each so many ms into it,
    // and the X server tells when (its clock runs SERVER_MS ahead).
    static constexpr uint32_t SERVER_MS = 5000000;
    void SlowPass(std::vector<std::pair<bool, uint32_t>> keys = {}) {
        const uint32_t gap = s_clockMs;
        s_clockMs += 333;
        for (const auto &k : keys) {
            m_sdl.NoteServerTime(gap + k.second + SERVER_MS, true);
            Key(SDLK_RCTRL, k.first);
        }
        ASSERT_TRUE(Local().RunPass());
    }
    void Key(SDL_Keycode sym, bool down) {
        SDL_Event ev = {};
        ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.keysym.sym = sym;
        m_sdl.TranslateEvent(ev);
    }
    void Click(bool down) {
        SDL_Event ev = {};
        ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        ev.button.button = SDL_BUTTON_LEFT;
        m_sdl.TranslateEvent(ev);
    }
    // Both edges before the next pass, as a tap or `xdotool key` delivers them.
    void Tap(SDL_Keycode sym) {
        Key(sym, true);
        Key(sym, false);
    }

    // The title menu, faded in, with the options button selected and its
    // action replaced by a counter.
    zavMenu *OpenTitleAtOptions() {
        menuStack.ShowMenu(MENU_MAIN);
        zavMenu *title = menuStack.CurrentMenu();
        EXPECT_NE(title, nullptr);
        for (int i = 0; i < 25; i++) {
            Pass();
        }
        SwapCallback(title->Widget(3), [](zavMenuObject *) { s_optionsOpened++; });
        return title;
    }
    // A widget's action for this test; TearDown puts the menu's own back.
    void SwapCallback(zavMenuObject *w, zavMenuCallback callback) {
        m_swapped.emplace_back(w, w->callback);
        w->callback = callback;
    }
    // Every widget of the menu records its index in s_chosen when it acts.
    void RecordChoices(zavMenu *menu) {
        s_chosen.clear();
        for (int i = 0; i < menu->NumWidgets(); i++) {
            SwapCallback(menu->Widget(i), [](zavMenuObject *w) { s_chosen.push_back(w->index); });
        }
    }
    void RestoreCallbacks() {
        for (auto it = m_swapped.rbegin(); it != m_swapped.rend(); ++it) {
            it->first->callback = it->second;
        }
        m_swapped.clear();
    }

    // Types text into whatever takes the keys, one tap per character.
    void Type(const char *text) {
        for (const char *c = text; *c != '\0'; c++) {
            Tap(static_cast<SDL_Keycode>(*c));
        }
    }
    // Play, with the pause menu opening on Escape as the game's play loop
    // opens it.
    void EnterPlay() {
        m_loop.pauseOnActivate = true;
        runState.SetPendingState(GS_LEVEL);
        Pass();
        ASSERT_EQ(runState.GameState(), GS_LEVEL);
    }
    // Passes until the current menu has faded in, as a player waits.
    void SettleMenu() {
        for (int i = 0; i < 25; i++) {
            Pass();
        }
    }

    // The pointer inside the widget, well clear of its edges; false when no
    // pointer position of the window is.
    bool PointerOver(const zavMenuObject *w) {
        for (int y = 0; y < 2048; y += 2) {
            for (int x = 0; x < 2048; x += 2) {
                float vx = static_cast<float>(x);
                float vy = static_cast<float>(y);
                zavRenderUtils::VirtualToScreenRect(vx, vy);
                if (vx > w->rect.x1 + 2 && vx < w->rect.x2 - 2 && vy > w->rect.y1 + 2 && vy < w->rect.y2 - 2) {
                    m_input.mouseX = x;
                    m_input.mouseY = y;
                    return true;
                }
            }
        }
        return false;
    }

    // The player's move of the pointer: the motion goes through the
    // platform's translation, which counts it, and the game reads the count.
    void MovePointer(int dx, int dy) {
        SDL_Event ev = {};
        ev.type = SDL_MOUSEMOTION;
        ev.motion.xrel = dx;
        ev.motion.yrel = dy;
        m_sdl.TranslateEvent(ev);
        m_input.mouseX += dx;
        m_input.mouseY += dy;
        m_input.pointerMoves = m_sdl.pointerMoves;
    }
    // Moved by the player onto the widget, and a tick for the menu to see it.
    void MovePointerOnto(const zavMenuObject *w) {
        ASSERT_TRUE(PointerOver(w));
        m_input.mouseX -= 2;
        MovePointer(2, 0);
        Pass();
    }

    // Down until the menu is on that item, as a player steps there.
    void MoveTo(zavMenu *menu, int index) {
        const int n = menu->NumWidgets();
        const int steps = ((index - menu->selected) % n + n) % n;
        for (int i = 0; i < steps; i++) {
            Tap(SDLK_DOWN);
            Pass();
        }
    }

    // Drawn on a real OpenGL context in place of the recording one.
    virtual bool RealGL() const { return false; }
    static constexpr int GL_WIDTH = 640;
    static constexpr int GL_HEIGHT = 360;

    zavScratchDir m_scratch{"zavtap"};
    std::string m_dir;
    std::string m_oldBase;
    zavGameLocal &m_game = gameLocal;
    StepTimer m_timer;
    QuietSound m_sound;
    zavFakeInput m_input;
    zavInputSDL m_sdl;
    std::optional<FakeRHI> m_rhi;
    std::unique_ptr<GLWindow> m_gl;
    std::vector<std::pair<zavMenuObject *, zavMenuCallback>> m_swapped;
    zavFakeGameScene m_noScene;
    IdleLoop m_loop;
    zavFakeGameScripts m_noScripts;
    ConsoleHost m_host;
    zavTimer *m_oldTimer = nullptr;
    zavSound *m_oldSound = nullptr;
    zavInput *m_oldInput = nullptr;
    zavSessionGame *m_oldGame = nullptr;
};

TEST_F(TapTest, ArrowTapsStepOnceAndEnterTapActivatesOnce) {
    zavMenu *title = OpenTitleAtOptions();
    ASSERT_EQ(title->selected, 0);
    for (int i = 0; i < 3; i++) {
        Tap(SDLK_DOWN);
        Pass();
        EXPECT_EQ(title->selected, i + 1) << "one tap, one step";
    }
    Tap(SDLK_UP);
    Tap(SDLK_DOWN);
    Pass();
    EXPECT_EQ(title->selected, 3) << "up and down in one tick cancel out";

    Tap(SDLK_RETURN);
    Pass();
    EXPECT_EQ(s_optionsOpened, 0) << "the press is taken first";
    Pass();
    EXPECT_EQ(s_optionsOpened, 1) << "then the release, on the next tick";
    for (int i = 0; i < 5; i++) {
        Pass();
    }
    EXPECT_EQ(s_optionsOpened, 1) << "a tap activates once";

    // Held over several ticks it activates once too, on the release.
    Key(SDLK_RETURN, true);
    Pass();
    Pass();
    EXPECT_EQ(s_optionsOpened, 1);
    Key(SDLK_RETURN, false);
    Pass();
    Pass();
    EXPECT_EQ(s_optionsOpened, 2);
    EXPECT_EQ(menuStack.CurrentMenu(), title) << "Enter neither closes the title menu nor pauses";
}

TEST_F(TapTest, AClickWithinOneTickActivatesTheSelectedButtonOnce) {
    zavMenu *title = OpenTitleAtOptions();
    title->DeselectItems();
    title->selected = title->lastSelected = 3;
    title->Widget(3)->selected = true;
    // Moved over the options button, so the click's hit test keeps it selected.
    MovePointerOnto(title->Widget(3));
    Click(true);
    Click(false);
    Pass();
    Pass();
    Pass();
    EXPECT_EQ(s_optionsOpened, 1);
    EXPECT_EQ(title->selected, 3);
}

// A menu acts on a click only where it draws the pointer. Over play the
// pointer is hidden where the game left it (centred as the grab let go), and
// keys take it away: a click then, meant as a shot, shows the pointer and
// chooses nothing, press or release; the next click chooses where it is drawn.
TEST_F(TapTest, AClickOnTheHiddenPointerOnlyShowsIt) {
    zavMenu *title = OpenTitleAtOptions();
    RecordChoices(title);
    ASSERT_NE(title->selected, 1);
    // The keys take the pointer away (up and down in one tick cancel out).
    Tap(SDLK_UP);
    Tap(SDLK_DOWN);
    Pass();
    // Put over the second button by the game, not moved by the player.
    ASSERT_TRUE(PointerOver(title->Widget(1)));
    Pass();
    ASSERT_FALSE(zavMenu::CursorShown());
    Click(true);
    Click(false);
    for (int i = 0; i < 3; i++) {
        Pass();
    }
    EXPECT_TRUE(s_chosen.empty()) << "a click on the hidden pointer chose item " << s_chosen[0];
    EXPECT_TRUE(zavMenu::CursorShown()) << "the click shows the pointer";
    EXPECT_TRUE(session.CursorShown());
    // Held over ticks, the press and the release are both dropped.
    Tap(SDLK_DOWN);
    Pass();
    ASSERT_FALSE(zavMenu::CursorShown()) << "a key hides the pointer";
    Click(true);
    Pass();
    Pass();
    Click(false);
    Pass();
    Pass();
    EXPECT_TRUE(s_chosen.empty());
    // Drawn now: the next click chooses the item under it.
    Click(true);
    Click(false);
    for (int i = 0; i < 3; i++) {
        Pass();
    }
    EXPECT_EQ(s_chosen, std::vector<int>{1});
}

// A click that only shows the hidden pointer lights no other row: Enter then
// acts on the row the keys lit, and the page keeps that row for its next
// opening. The highlight goes to the pointer once the player moves it.
TEST_F(TapTest, AClickThatShowsThePointerLeavesTheLitRow) {
    struct Case {
        const char *way;
        int menu;   // opened over play
        int under;  // the row the game left the pointer on
        int downs;  // Down taps before the click
    };
    const Case cases[] = {
        {"Escape, click, Enter", MENU_PAUSE, 1, 0},
        {"the save page: Down, click, Enter", MENU_SAVE, 7, 1},
        {"the load page: click, Enter", MENU_LOAD, 4, 0},
    };
    EnterPlay();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.way);
        zavMenu *menu = zavMenu::Get(c.menu);
        ASSERT_NE(menu, nullptr);
        // The pages are the run's own: the next test finds them as they were.
        const int remembered = menu->lastSelected;
        if (c.menu == MENU_PAUSE) {
            Tap(SDLK_ESCAPE);
            Pass();
        } else {
            menuStack.ShowMenu(c.menu);
        }
        ASSERT_EQ(menuStack.CurrentMenu(), menu);
        SettleMenu();
        // Put there by the game (play's grab let go), not moved by the player.
        ASSERT_TRUE(PointerOver(menu->Widget(c.under)));
        for (int i = 0; i < c.downs; i++) {
            Tap(SDLK_DOWN);
            Pass();
        }
        Pass();
        const int lit = menu->selected;
        ASSERT_NE(lit, c.under) << "the case needs the pointer off the lit row";
        ASSERT_FALSE(zavMenu::CursorShown());

        Click(true);
        Click(false);
        for (int i = 0; i < 3; i++) {
            Pass();
        }
        EXPECT_TRUE(zavMenu::CursorShown()) << "the click shows the pointer";
        EXPECT_EQ(menu->selected, lit) << "the click moved the highlight to the row under the pointer";
        EXPECT_TRUE(menu->Widget(lit)->selected);
        EXPECT_FALSE(menu->Widget(c.under)->selected) << "the row under the pointer is lit too";

        RecordChoices(menu);
        Tap(SDLK_RETURN);
        Pass();
        Pass();
        EXPECT_EQ(s_chosen, std::vector<int>{lit}) << "Enter after the click";
        EXPECT_EQ(menu->lastSelected, lit) << "the row the page opens on next";
        RestoreCallbacks();

        // Shown again by a click, then moved by the player: the row under it lights.
        Click(true);
        Click(false);
        Pass();
        Pass();
        EXPECT_EQ(menu->selected, lit);
        MovePointer(4, 0);
        Pass();
        EXPECT_EQ(menu->selected, c.under) << "the highlight did not follow the moved pointer";

        menuStack.CloseMenu(true);
        Pass();
        menu->lastSelected = remembered;
        ASSERT_EQ(menuStack.CurrentMenu(), nullptr);
    }
}

// Once the player has used the pointer, a key takes it away again: a click
// then, without a move, neither lights the row under it nor chooses, and
// Enter chooses the row the key lit. On the title, on a page and on the
// pause menu.
TEST_F(TapTest, AfterThePointerWasUsedAClickOnItHiddenChoosesNothing) {
    struct Case {
        const char *way;
        int menu;
        int under;  // the row the player moves the pointer onto; Up lights the one above
    };
    const Case cases[] = {
        {"the title", MENU_MAIN, 3},
        {"the options page", MENU_OPTIONS, 2},
        {"the load page", MENU_LOAD, 2},
        {"the pause menu", MENU_PAUSE, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.way);
        if (c.menu == MENU_PAUSE) {
            EnterPlay();
            Tap(SDLK_ESCAPE);
            Pass();
        } else {
            menuStack.ShowMenu(MENU_MAIN);
            if (c.menu != MENU_MAIN) {
                menuStack.ShowMenu(c.menu);
            }
        }
        zavMenu *menu = zavMenu::Get(c.menu);
        ASSERT_EQ(menuStack.CurrentMenu(), menu);
        SettleMenu();
        RecordChoices(menu);
        MovePointerOnto(menu->Widget(c.under));
        ASSERT_TRUE(zavMenu::CursorShown());
        ASSERT_EQ(menu->selected, c.under) << "the highlight did not follow the moved pointer";

        Tap(SDLK_UP);
        Pass();
        EXPECT_FALSE(zavMenu::CursorShown()) << "a key left the pointer drawn";
        ASSERT_EQ(menu->selected, c.under - 1);
        Click(true);
        Click(false);
        for (int i = 0; i < 3; i++) {
            Pass();
        }
        EXPECT_EQ(menu->selected, c.under - 1) << "the click on the hidden pointer lit the row under it";
        EXPECT_TRUE(menu->Widget(c.under - 1)->selected);
        EXPECT_FALSE(menu->Widget(c.under)->selected) << "the row under the hidden pointer is lit too";
        EXPECT_TRUE(s_chosen.empty()) << "the click on the hidden pointer chose item " << s_chosen[0];
        Tap(SDLK_RETURN);
        Pass();
        Pass();
        EXPECT_EQ(s_chosen, std::vector<int>{c.under - 1}) << "Enter after the click";

        RestoreCallbacks();
        // Out of play (which shows the title), then every menu closed.
        runState.SetPendingState(GS_NONE);
        Pass();
        menuStack.CloseMenu(true);
        Pass();
        ASSERT_EQ(menuStack.CurrentMenu(), nullptr);
    }
}

// The pause menu opens on "Resume" whatever the pointer did in it before,
// and so does each page it opens: Escape, Enter resumes.
TEST_F(TapTest, ThePauseMenuAndItsPagesOpenOnTheirFirstItemAfterThePointerWasUsed) {
    EnterPlay();
    zavMenu *pause = zavMenu::Get(MENU_PAUSE);
    zavMenu *options = zavMenu::Get(MENU_OPTIONS);
    Tap(SDLK_ESCAPE);
    Pass();
    ASSERT_EQ(menuStack.CurrentMenu(), pause);
    SettleMenu();
    MovePointerOnto(pause->Widget(2));
    ASSERT_EQ(pause->selected, 2);
    // Back to play by Escape, the pointer left resting on "Options".
    Tap(SDLK_ESCAPE);
    Pass();
    ASSERT_EQ(menuStack.CurrentMenu(), nullptr);
    Pass();
    Tap(SDLK_ESCAPE);
    Pass();
    ASSERT_EQ(menuStack.CurrentMenu(), pause);
    EXPECT_FALSE(zavMenu::CursorShown()) << "the pointer shows without a move";
    EXPECT_EQ(pause->selected, 0) << "the pause menu opened on \"" << pause->Widget(pause->selected)->label.c_str()
                                  << "\"";
    SettleMenu();
    EXPECT_EQ(pause->selected, 0) << "the resting pointer took the highlight";

    // Options from the pause menu by the keys, the pointer resting over its rows.
    MoveTo(pause, 2);
    Tap(SDLK_RETURN);
    Pass();
    Pass();
    ASSERT_EQ(menuStack.CurrentMenu(), options);
    ASSERT_TRUE(PointerOver(options->Widget(3)));
    SettleMenu();
    EXPECT_EQ(options->selected, 0) << "the options page opened on the row under the pointer";
    Tap(SDLK_ESCAPE);
    Pass();
    ASSERT_EQ(menuStack.CurrentMenu(), pause);
    Tap(SDLK_ESCAPE);
    Pass();
    ASSERT_EQ(menuStack.CurrentMenu(), nullptr);

    // The same pause menu, used with the pointer and opened again: Enter resumes.
    Tap(SDLK_ESCAPE);
    Pass();
    SettleMenu();
    MovePointerOnto(pause->Widget(2));
    Tap(SDLK_ESCAPE);
    Pass();
    Tap(SDLK_ESCAPE);
    Pass();
    SettleMenu();
    Tap(SDLK_RETURN);
    Pass();
    Pass();
    EXPECT_EQ(menuStack.CurrentMenu(), nullptr) << "Enter did not resume";
    EXPECT_FALSE(runState.Paused());
}

TEST_F(TapTest, EscapePausesPlayAndGoesBack) {
    runState.SetPendingState(GS_LEVEL);
    Pass();
    ASSERT_EQ(runState.GameState(), GS_LEVEL);
    ASSERT_EQ(menuStack.CurrentMenu(), nullptr);
    m_loop.flags.clear();
    Tap(SDLK_ESCAPE);
    Pass();
    Pass();
    ASSERT_EQ(m_loop.flags.size(), 2u);
    EXPECT_NE(m_loop.flags[0] & MCF_ACTIVATE, 0u) << "Escape asks play for its pause menu";
    EXPECT_EQ(m_loop.flags[1], 0u) << "once";
    Tap(SDLK_RETURN);
    Pass();
    EXPECT_EQ(m_loop.flags.back() & MCF_ACTIVATE, 0u) << "Enter does not pause";

    menuStack.ShowMenu(MENU_PAUSE);
    EXPECT_TRUE(runState.Paused());
    for (int i = 0; i < 25; i++) {
        Pass();
    }
    // Enter on the pause menu's options button opens the options over it.
    Tap(SDLK_DOWN);
    Tap(SDLK_DOWN);
    Pass();
    Tap(SDLK_RETURN);
    Pass();
    Pass();
    ASSERT_EQ(menuStack.CurrentMenu(), zavMenu::Get(MENU_OPTIONS));
    Tap(SDLK_ESCAPE);
    Pass();
    EXPECT_EQ(menuStack.CurrentMenu(), zavMenu::Get(MENU_PAUSE)) << "Escape goes back one menu";
    Tap(SDLK_ESCAPE);
    Pass();
    EXPECT_EQ(menuStack.CurrentMenu(), nullptr) << "and from the pause menu back to play";
    EXPECT_FALSE(runState.Paused());
    m_loop.flags.clear();
    Pass();
    ASSERT_EQ(m_loop.flags.size(), 1u);
    EXPECT_EQ(m_loop.flags[0], 0u) << "the Escape that closed the menu does not pause again";
}

TEST_F(TapTest, AClickWithinOneTickFiresOnceInPlay) {
    runState.SetPendingState(GS_LEVEL);
    Pass();
    ASSERT_EQ(runState.GameState(), GS_LEVEL);
    m_loop.attacks.clear();
    Click(true);
    Click(false);
    Pass();
    Pass();
    Pass();
    EXPECT_EQ(m_loop.attacks, (std::vector<bool>{true, false, false}));

    // Held for three ticks: three ticks of attack.
    m_loop.attacks.clear();
    Click(true);
    Pass();
    Pass();
    Pass();
    Click(false);
    Pass();
    EXPECT_EQ(m_loop.attacks, (std::vector<bool>{true, true, true, false}));

    // A tap while a menu is open is not saved up for the play after it.
    menuStack.ShowMenu(MENU_PAUSE);
    Click(true);
    Click(false);
    Pass();
    menuStack.CloseMenu(true);
    m_loop.attacks.clear();
    Pass();
    EXPECT_EQ(m_loop.attacks, (std::vector<bool>{false}));
}

// A 100 ms tap of the fire key at 3 frames a second, its press in one
// frame's gap and its release in the next: held for its own 6 ticks, not for
// the 20 ticks of the frame that took the press (which outlast the pistol's
// 15-tick shot, so the held attack fired it again). A tap within one gap
// keeps its length too, and an instant click still counts once.
TEST_F(TapTest, ATapAtASlowFrameRateIsHeldForItsOwnTicks) {
    runState.SetPendingState(GS_LEVEL);
    Pass();
    ASSERT_EQ(runState.GameState(), GS_LEVEL);
    SlowPass();
    SlowPass();
    ASSERT_GE(Local().TicksToRun(), 19) << "slow frames run their ticks back to back";
    // A window-system event read as it happened sets the clocks' offset.
    m_sdl.NoteServerTime(s_clockMs + SERVER_MS, false);

    const struct {
        const char *name;
        uint32_t down;  // ms after the last frame
        uint32_t up;
        int minHeld;
        int maxHeld;
    } cases[] = {
        {"a 100 ms tap over two frames", 250, 350, 5, 7},
        {"a 50 ms tap within one frame's gap", 100, 150, 2, 4},
        {"an instant click", 200, 200, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_loop.attacks.clear();
        if (c.up < 333) {
            SlowPass({{true, c.down}, {false, c.up}});
        } else {
            SlowPass({{true, c.down}});
            SlowPass({{false, c.up - 333}});
        }
        SlowPass();
        SlowPass();
        int held = 0;
        for (bool attack : m_loop.attacks) {
            held += attack ? 1 : 0;
        }
        EXPECT_GE(held, c.minHeld) << "ticks the attack was held";
        EXPECT_LE(held, c.maxHeld) << "ticks the attack was held";
    }

    // Input whose moment is unknown (no X server) is the first tick's, as before.
    m_loop.attacks.clear();
    Key(SDLK_RCTRL, true);
    SlowPass();
    const size_t firstFrame = m_loop.attacks.size();
    Key(SDLK_RCTRL, false);
    SlowPass();
    ASSERT_GE(firstFrame, 19u);
    ASSERT_GT(m_loop.attacks.size(), firstFrame);
    EXPECT_EQ(std::count(m_loop.attacks.begin(), m_loop.attacks.end(), true), static_cast<long>(firstFrame));
    EXPECT_FALSE(m_loop.attacks[firstFrame]);
}

// The console takes every key typed into it, the release too (also one that
// comes after it closed): Enter on a command line never chooses the item of
// the menu underneath, and play sees no menu command.
TEST_F(TapTest, WhatTheConsoleTakesNeverReachesTheMenusOrThePlay) {
    zavCvar *developer = Cvar_Find("developer");
    ASSERT_NE(developer, nullptr);
    const struct {
        const char *where;
        int menu;  // -1: play
        int selected;
        const char *line;
    } cases[] = {
        {"the title menu on Options", MENU_MAIN, 3, "echo hi"},
        {"the pause menu on Load game", MENU_PAUSE, 1, "developer 1"},
        {"play", -1, -1, "echo hi"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        developer->Set("0");
        if (c.menu == MENU_MAIN) {
            menuStack.ShowMenu(MENU_MAIN);
        } else {
            EnterPlay();
            if (c.menu == MENU_PAUSE) {
                Tap(SDLK_ESCAPE);
                Pass();
            }
        }
        zavMenu *menu = menuStack.CurrentMenu();
        ASSERT_EQ(menu, zavMenu::Get(c.menu));
        if (menu != nullptr) {
            SettleMenu();
            MoveTo(menu, c.selected);
            ASSERT_EQ(menu->selected, c.selected);
            RecordChoices(menu);
        }
        const int depth = menuStack.MenuDepth();
        m_loop.flags.clear();

        Tap(SDLK_BACKQUOTE);
        Pass();
        ASSERT_TRUE(console->IsOpen());
        Type(c.line);
        Pass();
        Tap(SDLK_RETURN);
        Pass();
        Pass();
        // Enter pressed while open and let go after the console closed.
        Key(SDLK_RETURN, true);
        Pass();
        Tap(SDLK_BACKQUOTE);
        Pass();
        EXPECT_FALSE(console->IsOpen());
        Key(SDLK_RETURN, false);
        for (int i = 0; i < 5; i++) {
            Pass();
        }

        ASSERT_GT(console->HistoryCount(), 0);
        EXPECT_STREQ(console->HistoryLine(console->HistoryCount() - 1), c.line) << "the line ran";
        if (c.menu == MENU_PAUSE) {
            EXPECT_TRUE(developer->GetBool()) << "the command took effect";
        }
        EXPECT_EQ(menuStack.CurrentMenu(), menu) << "still the same menu";
        EXPECT_EQ(menuStack.MenuDepth(), depth);
        if (menu != nullptr) {
            EXPECT_EQ(menu->selected, c.selected) << "on the same item";
            EXPECT_TRUE(s_chosen.empty()) << "item " << s_chosen.front() << " was chosen";
        } else {
            EXPECT_FALSE(runState.Paused());
            for (size_t i = 0; i < m_loop.flags.size(); i++) {
                EXPECT_EQ(m_loop.flags[i], 0u) << "menu commands seen by play at tick " << i;
            }
        }
        RestoreCallbacks();
        menuStack.CloseMenu(true);
        runState.SetPendingState(GS_NONE);
        Pass();
        menuStack.CloseMenu(true);
    }
    developer->Set("0");
}

// ---------------------------------------------------------------------------
// The selection as a player sees it

// The game's view behind the menus: a mid-toned colour.
constexpr float VIEW[3] = {96.0f / 255.0f, 112.0f / 255.0f, 128.0f / 255.0f};

double Luma(const std::vector<uint8_t> &px, size_t at) {
    return 0.299 * px[at] + 0.587 * px[at + 1] + 0.114 * px[at + 2];
}

// The first frame of a menu, as the session drew it, beside the same frame
// drawn with nothing selected in any menu: the difference is all the
// selection shows.
struct firstFrame {
    zavMenu *menu = nullptr;
    std::vector<uint8_t> lit;
    std::vector<uint8_t> unlit;
    // From the menu's widget units to window pixels: (v - origin) * scale.
    float originX = 0.0f, originY = 0.0f, scaleX = 1.0f, scaleY = 1.0f;
};

// What a first frame shows of the selection.
struct shownSelection {
    std::vector<int> lit;  // widgets whose middle changes with the selection
    double litPeak = 0.0;  // the largest change there, in levels of luma
    long elsewhere = 0;    // pixels changed away from the lit row
    std::string rows;      // each widget's mean change, for messages
};

class MenuFrames : public TapTest {
protected:
    bool RealGL() const override { return true; }
    void SetUp() override {
        TapTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_host.clearFrame = [] { ClearToView(); };
        m_host.endFrame = [this] { NoteFrame(); };
    }
    void TearDown() override {
        m_host.clearFrame = nullptr;
        m_host.endFrame = nullptr;
        TapTest::TearDown();
    }
    static void ClearToView() {
        rhiState->ResetViewport();
        rhiState->SetClearColor(VIEW[0], VIEW[1], VIEW[2], 1.0f);
        rhiState->Clear(RHI_CLEAR_ALL);
    }
    // A frame whose current menu was not the last frame's is that menu's first.
    void NoteFrame() {
        zavMenu *menu = menuStack.CurrentMenu();
        const bool first = menu != nullptr && menu != m_lastDrawn;
        m_lastDrawn = menu;
        if (first) {
            Capture();
        }
    }
    // The frame just drawn, and the same drawn again with nothing selected.
    void Capture() {
        zavMenu *menu = menuStack.CurrentMenu();
        m_first.menu = menu;
        m_first.lit = m_gl->Read();
        // The last 2-D space set is the widgets' (the mouse's too).
        float ax = 0.0f, ay = 0.0f;
        float bx = static_cast<float>(GL_WIDTH), by = static_cast<float>(GL_HEIGHT);
        zavRenderUtils::VirtualToScreenRect(ax, ay);
        zavRenderUtils::VirtualToScreenRect(bx, by);
        m_first.originX = ax;
        m_first.originY = ay;
        m_first.scaleX = static_cast<float>(GL_WIDTH) / (bx - ax);
        m_first.scaleY = static_cast<float>(GL_HEIGHT) / (by - ay);

        struct kept {
            zavMenu *menu;
            int selected;
            std::vector<bool> flags;
        };
        std::vector<kept> keep;
        for (zavMenu *m : {menu, menuStack.PreviousMenu()}) {
            if (m == nullptr) {
                continue;
            }
            kept k{m, m->selected, {}};
            for (int i = 0; i < m->NumWidgets(); i++) {
                k.flags.push_back(m->Widget(i)->selected);
            }
            keep.push_back(k);
            m->DeselectItems();
            m->selected = -1;
        }
        ClearToView();
        m_game.Draw();
        m_first.unlit = m_gl->Read();
        for (const kept &k : keep) {
            k.menu->selected = k.selected;
            for (int i = 0; i < k.menu->NumWidgets(); i++) {
                k.menu->Widget(i)->selected = k.flags[static_cast<size_t>(i)];
            }
        }
    }
    // The current menu drawn now, with the highlight's pulse at its dimmest.
    void CaptureAtDimmestPulse() {
        zavMenu::SetHighlightPhase(0.985f);
        ClearToView();
        m_game.Draw();
        Capture();
    }
    // A widget's rectangle in window pixels (a slide bar's x2 and y2 are its size).
    static void PixelRect(const firstFrame &f, const zavMenuObject *w, int &x1, int &y1, int &x2, int &y2) {
        const bool sized = w->InstanceOf(&zavMenuObjectSlidebar::Type);
        const float right = sized ? w->rect.x1 + w->rect.x2 : w->rect.x2;
        const float bottom = sized ? w->rect.y1 + w->rect.y2 : w->rect.y2;
        x1 = static_cast<int>((w->rect.x1 - f.originX) * f.scaleX);
        x2 = static_cast<int>((right - f.originX) * f.scaleX);
        y1 = static_cast<int>((w->rect.y1 - f.originY) * f.scaleY);
        y2 = static_cast<int>((bottom - f.originY) * f.scaleY);
    }
    double Change(int x, int y) const {
        const size_t at = (static_cast<size_t>(y) * GL_WIDTH + static_cast<size_t>(x)) * 4;
        return std::fabs(Luma(m_first.lit, at) - Luma(m_first.unlit, at));
    }
    // Each widget's middle third (across and down) is lit when the selection
    // changes it; away from the lit row nothing else may change.
    shownSelection Shown() const {
        shownSelection s;
        zavMenu *menu = m_first.menu;
        for (int i = 0; i < menu->NumWidgets(); i++) {
            int x1, y1, x2, y2;
            PixelRect(m_first, menu->Widget(i), x1, y1, x2, y2);
            const int w = x2 - x1, h = y2 - y1;
            double sum = 0.0, peak = 0.0;
            long n = 0;
            for (int y = std::max(0, y1 + h / 3); y < std::min(GL_HEIGHT, y2 - h / 3); y++) {
                for (int x = std::max(0, x1 + w / 3); x < std::min(GL_WIDTH, x2 - w / 3); x++) {
                    const double c = Change(x, y);
                    sum += c;
                    peak = std::max(peak, c);
                    n++;
                }
            }
            const double mean = n > 0 ? sum / static_cast<double>(n) : 0.0;
            s.rows += " " + std::to_string(i) + ":" + std::to_string(static_cast<int>(mean));
            if (mean > 8.0) {
                s.lit.push_back(i);
                s.litPeak = std::max(s.litPeak, peak);
            }
        }
        if (s.lit.size() == 1) {
            // The lit row and the glow's 24 units from 4 above it, with a margin.
            int x1, y1, x2, y2;
            PixelRect(m_first, menu->Widget(s.lit[0]), x1, y1, x2, y2);
            const int margin = static_cast<int>(8.0f * m_first.scaleY) + 1;
            const int glowBottom = y1 + static_cast<int>(20.0f * m_first.scaleY);
            for (int y = 0; y < GL_HEIGHT; y++) {
                if (y >= y1 - margin && y <= std::max(y2, glowBottom) + margin) {
                    continue;
                }
                for (int x = 0; x < GL_WIDTH; x++) {
                    s.elsewhere += Change(x, y) > 16.0 ? 1 : 0;
                }
            }
        }
        return s;
    }
    // The pass that draws menu's first frame has run: it lights exactly the
    // item expected, plainly, and nothing else changes with the selection.
    // The menu's panel is still fading in, so the glow stands over the game's
    // view more than over the panel.
    void ExpectFirstFrame(const char *way, int menuId, int item) {
        SCOPED_TRACE(way);
        ASSERT_EQ(m_first.menu, zavMenu::Get(menuId)) << "not the first frame of menu " << menuId;
        ExpectLit(item, FIRST_FRAME_CONTRAST);
    }
    // Lit as above once faded in, clearly against the menu's panel, even at
    // the pulse's dimmest.
    void ExpectShownFrame(int item) {
        SCOPED_TRACE("faded in");
        CaptureAtDimmestPulse();
        ExpectLit(item, SHOWN_CONTRAST);
    }
    static constexpr double FIRST_FRAME_CONTRAST = 30.0;
    static constexpr double SHOWN_CONTRAST = 60.0;
    void ExpectLit(int item, double contrast) {
        const shownSelection s = Shown();
        const std::vector<int> expected = item >= 0 ? std::vector<int>{item} : std::vector<int>{};
        ASSERT_EQ(s.lit, expected) << "mean change of each item:" << s.rows;
        if (item < 0) {
            return;
        }
        EXPECT_GE(s.litPeak, contrast) << "the lit item against its background";
        EXPECT_EQ(s.elsewhere, 0) << "pixels changed by the selection away from the lit item";
        m_first.menu = nullptr;
    }
    // Once the menu has faded in, the item is still the lit one and Enter
    // chooses it.
    void ExpectEnterChooses(int item) {
        zavMenu *menu = menuStack.CurrentMenu();
        ASSERT_NE(menu, nullptr);
        SettleMenu();
        ExpectShownFrame(item);
        RecordChoices(menu);
        Tap(SDLK_RETURN);
        Pass();
        Pass();
        EXPECT_EQ(s_chosen, std::vector<int>{item}) << "Enter on menu " << menu->Id();
        RestoreCallbacks();
        EXPECT_EQ(menuStack.CurrentMenu(), menu);
    }
    // Enter on the item, with the menu's own action.
    void Choose(int item) {
        zavMenu *menu = menuStack.CurrentMenu();
        ASSERT_NE(menu, nullptr);
        MoveTo(menu, item);
        ASSERT_EQ(menu->selected, item);
        Tap(SDLK_RETURN);
        Pass();
        Pass();
    }

    zavMenu *m_lastDrawn = nullptr;
    firstFrame m_first;
};

// Title, options, pause, key overview, load page and confirm box, opened
// each way a player opens them: the first frame lights one item, clearly
// over the game's view, and Enter chooses it.
TEST_F(MenuFrames, EveryWayAMenuOpensLightsTheItemEnterChooses) {
    // The title as the game shows it, with no level.
    runState.SetPendingState(GS_NONE);
    Pass();
    ExpectFirstFrame("the title at start", MENU_MAIN, 0);
    ExpectEnterChooses(0);

    Choose(3);
    ExpectFirstFrame("options from the title", MENU_OPTIONS, 0);
    ExpectEnterChooses(0);
    Tap(SDLK_ESCAPE);
    Pass();
    ExpectFirstFrame("the title back from options by Escape", MENU_MAIN, 3);
    SettleMenu();
    Choose(3);
    SettleMenu();
    Choose(8);
    ExpectFirstFrame("the title back from options by its Back item", MENU_MAIN, 3);
    ExpectEnterChooses(3);

    // Play, paused by Escape.
    EnterPlay();
    Tap(SDLK_ESCAPE);
    Pass();
    zavMenu *pause = zavMenu::Get(MENU_PAUSE);
    ExpectFirstFrame("the pause menu by Escape", MENU_PAUSE, 0);
    ExpectEnterChooses(0);

    Choose(3);
    ExpectFirstFrame("the key overview from the pause menu", MENU_LEVELKEYS, 0);
    Tap(SDLK_ESCAPE);
    Pass();
    ExpectFirstFrame("the pause menu back from the key overview by Escape", MENU_PAUSE, 3);
    SettleMenu();
    Choose(3);
    SettleMenu();
    Choose(0);
    ExpectFirstFrame("the pause menu back from the key overview by its Done item", MENU_PAUSE, 3);
    ExpectEnterChooses(3);

    Choose(2);
    ExpectFirstFrame("options from the pause menu", MENU_OPTIONS, 0);
    SettleMenu();
    Choose(8);
    const firstFrame pauseFrame = m_first;
    ExpectFirstFrame("the pause menu back from options by its Back item", MENU_PAUSE, 2);

    // The load page, then what a load does to the menus: all closed, a level
    // started, the pointer centred by the game.
    SettleMenu();
    Choose(1);
    ExpectFirstFrame("the load page from the pause menu", MENU_LOAD, 0);
    menuStack.CloseMenu(true);
    runState.SetPendingState(GS_LEVEL);
    Pass();
    ASSERT_EQ(menuStack.CurrentMenu(), nullptr);
    // Resting over "Options", away from the first item.
    int x1, y1, x2, y2;
    PixelRect(pauseFrame, pause->Widget(2), x1, y1, x2, y2);
    m_input.mouseX = (x1 + x2) / 2;
    m_input.mouseY = (y1 + y2) / 2;
    Pass();
    Tap(SDLK_ESCAPE);
    Pass();
    ExpectFirstFrame("the pause menu after a load", MENU_PAUSE, 0);
    ExpectEnterChooses(0);
    EXPECT_EQ(pause->selected, 0) << "the pointer the player did not move took the selection";

    // The quit question opens on no; Enter answers no.
    Choose(5);
    ExpectFirstFrame("the confirm box", MENU_CONFIRM, 1);
    ExpectEnterChooses(1);
    Tap(SDLK_ESCAPE);
    Pass();
    ExpectFirstFrame("the pause menu back from the confirm box", MENU_PAUSE, 5);
}

// Every menu the game has, opened over the pause menu: one lit item on its
// first frame, and Enter chooses it when it is a button that can act.
TEST_F(MenuFrames, EveryMenuLightsOneItemOnItsFirstFrame) {
    EnterPlay();
    Tap(SDLK_ESCAPE);
    Pass();
    ASSERT_EQ(menuStack.CurrentMenu(), zavMenu::Get(MENU_PAUSE));
    SettleMenu();
    for (int id = 0; id < NUM_MENUS; id++) {
        if (id == MENU_PAUSE) {
            continue;
        }
        const std::string way = "menu " + std::to_string(id) + " over the pause menu";
        zavMenu *menu = zavMenu::Get(id);
        ASSERT_NE(menu, nullptr) << way;
        // The first item; the confirm box opens on no, the display page on
        // the one display there is.
        int expected = id == MENU_CONFIRM ? 1 : 0;
        expected = menu->NumWidgets() > 0 ? expected : -1;
        menuStack.ShowMenu(id);
        Pass();
        ExpectFirstFrame(way.c_str(), id, expected);
        SCOPED_TRACE(way);
        const zavMenuObject *w = menu->Widget(expected);
        if (w != nullptr && w->InstanceOf(&zavMenuObjectButton::Type) && !w->disabled) {
            ExpectEnterChooses(expected);
        } else if (w != nullptr) {
            SettleMenu();
            ExpectShownFrame(expected);
        }
        menuStack.CloseMenu(false);
        Pass();
        ASSERT_EQ(menuStack.CurrentMenu(), zavMenu::Get(MENU_PAUSE)) << way;
        m_first.menu = nullptr;
    }
}

}  // namespace
