// The game object: start-up, the state machine of its tick, the game speed,
// the routing of input to the menus and the current loop, the draw pass and
// its statistics overlays, cheats, the menu stack and the bug report.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/actions.h"
#include "framework/cmd.h"
#include "framework/cvar.h"
#include "framework/keys.h"
#include "framework/zpf.h"
#include "game/base/gameDefs.h"
#include "game/base/gameRun.h"
#include "game/base/gameText.h"
#include "game/base/hubTable.h"
#include "game/base/playerCmd.h"
#include "game/base/runState.h"
#include "game/flow/gameCommands.h"
#include "game/flow/hubManager.h"
#include "game/flow/playLoop.h"
#include "game/gameClasses.h"
#include "game/gameLocal.h"
#include "game/menu/menu.h"
#include "game/menu/menuStack.h"
#include "game/player/player.h"
#include "game/view/camera.h"
#include "math/mathlib.h"
#include "platform/input.h"
#include "platform/system.h"
#include "platform/timer.h"
#include "sound/sound.h"
#include "support/fakeInput.h"
#include "support/fakeSound.h"
#include "support/fakeSystem.h"
#include "support/fakeTimer.h"
#include "support/gameFakes.h"
#include "support/menuStandIn.h"
#include "support/playerAccess.h"
#include "support/scratchBasePath.h"
#include "support/textFile.h"

extern zavCvar g_showintromovie;

namespace {

// Everything the hooks, loops and menus saw, in order.
std::vector<std::string> g_log;

class FakeTimer : public zavFakeTimer {
public:
    uint32_t GetTicks() override { return ms; }
    uint32_t ms = 0;
};

// What the player object did, read off its own state at each recorded step
// and after a tick, once ArmPlayer has set it up: the tick's command built
// (the joystick's forward axis made a move), the command cleared (the axis
// gone), a mouse motion handed over, the new game's reset (the lives back)
// and the shutdown (the lock let go, the lives kept). Each is noted once.
struct PlayerNotes {
    bool armed = false;
    bool built = false;
    bool cleared = false;
    bool reset = false;
    bool shutdown = false;
    int mouseX = 0;
    int mouseY = 0;
};
PlayerNotes g_notes;
constexpr int ARMED_LIVES = 7;

void ArmPlayer() {
    PlayerCmd_Reset(gamePlayer.cmd);
    gamePlayer.cmd.joyForwardAxis = 16384;
    PlayerFields().lives = ARMED_LIVES;
    gamePlayer.Lock();
    g_notes = PlayerNotes{};
    g_notes.armed = true;
}

void DisarmPlayer() {
    g_notes.armed = false;
    gamePlayer.Unlock();
}

void NotePlayer() {
    if (!g_notes.armed) {
        return;
    }
    const playerCommand_s &cmd = gamePlayer.cmd;
    if (!g_notes.built && cmd.forwardMove != 0.0f) {
        g_notes.built = true;
        g_log.push_back("build command");
    }
    if (!g_notes.cleared && cmd.joyForwardAxis == 0) {
        g_notes.cleared = true;
        g_log.push_back("clear command");
    }
    if ((cmd.mouseX != 0 || cmd.mouseY != 0) && (cmd.mouseX != g_notes.mouseX || cmd.mouseY != g_notes.mouseY)) {
        g_notes.mouseX = cmd.mouseX;
        g_notes.mouseY = cmd.mouseY;
        g_log.push_back("mouse " + std::to_string(cmd.mouseX) + " " + std::to_string(cmd.mouseY));
    }
    if (!g_notes.reset && gamePlayer.Lives() != ARMED_LIVES) {
        g_notes.reset = true;
        g_log.push_back("player reset");
    }
    if (!g_notes.shutdown && !gamePlayer.Locked() && gamePlayer.Lives() == ARMED_LIVES) {
        g_notes.shutdown = true;
        g_log.push_back("player shutdown");
    }
}

// A recorded step: what the player did before it, then the step.
void Log(const std::string &line) {
    NotePlayer();
    g_log.push_back(line);
}

class FakeSound : public zavFakeSound {
public:
    int GetNumSources() override { return 3; }
    bool SoundPlaying(int source) override { return source != 1; }
    void StopSound(int source) override { Log("stop source " + std::to_string(source)); }
};

class RecordingLoop : public zavGameLoop {
public:
    explicit RecordingLoop(const char *name) : m_name(name) {}
    void Init() override { Log(m_name + " Init"); }
    void Start() override { Log(m_name + " Start"); }
    void Stop() override { Log(m_name + " Stop"); }
    void Draw() override { Log(m_name + " Draw"); }
    void Tick() override { Log(m_name + " Tick"); }
    void PrintInfo(FILE *) override {}
    bool ProcessInput(const gameEvent_s *ev) override {
        Log(m_name + " Input " + std::to_string(ev->type));
        return true;
    }

private:
    std::string m_name;
};

class RecordingPlayLoop : public RecordingLoop {
public:
    using RecordingLoop::RecordingLoop;
    void TickPaused() override { Log("paused hud"); }
};

// The level's scene and the loop the game runs in it.
class RecordingLevel : public zavFakeGameScene {
public:
    void ShutdownScene() override { Log("scene shutdown"); }
    RecordingPlayLoop play{"play"};
};

class RecordingScripts : public zavFakeGameScripts {
public:
    void Init() override { Log("scripts init"); }
    void ClearLevelScript() override { Log("scripts clear level"); }
    void DrawStats() override { Log("scripts stats"); }
    void CallMapScript(int id, zavActor *) override { Log("map script now " + std::to_string(id)); }
};

class RecordingScreen : public zavGameScreen {
public:
    zavFont *LoadFont(const char *name) override {
        Log(std::string("font ") + name);
        return nullptr;
    }
    void ReadAhead(const char *picture, const char *const *fonts, int numFonts) override {
        for (int i = 0; i < numFonts; i++) {
            Log(std::string("font ahead ") + fonts[i]);
        }
        Log(std::string("loading ahead ") + picture);
    }
    void EndReadAhead() override { Log("ahead done"); }
    void ShowLoadingScreen(const char *picture, zavFont *) override { Log(std::string("loading ") + picture); }
    void EndLoadingScreen() override { Log("loading done"); }
    void DrawStatLine(const char *label, int value) override {
        Log(std::string("stat ") + label + " " + std::to_string(value));
    }
    void MoveStatLine(float dy) override { Log("stat move " + std::to_string(static_cast<int>(dy))); }
};

// A menu that stands in for a table page.
class RecordingMenu : public zavMenu {
public:
    void Tick() override { Log("menu " + std::to_string(Id()) + " Tick"); }
    void Draw() override { Log("menu " + std::to_string(Id()) + " Draw"); }
    void Show() override {
        zavMenu::Show();
        Log("menu " + std::to_string(Id()) + " Show");
    }
    void DeselectItems() override { Log("menu " + std::to_string(Id()) + " Deselect"); }
    bool ProcessInput(const gameEvent_s *ev) override {
        Log("menu " + std::to_string(Id()) + " Input " + std::to_string(ev->type));
        return false;
    }
};

RecordingMenu s_mainMenu;
RecordingMenu s_optionsMenu;

class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.empty()) << "no scratch folder for the base path";
        Key_UnbindAll();
        // Init mounts game.zpf, and a missing package is fatal: an empty zip
        // (its end-of-directory record alone) will do.
        std::ofstream(m_dir + "/game.zpf", std::ios::binary) << std::string("PK\x05\x06", 4) << std::string(18, '\0');
        m_oldTimer = timerSys;
        timerSys = &m_timer;
        m_oldSound = soundSystem;
        soundSystem = &m_sound;
        m_oldInput = inputSys;
        inputSys = &m_input;
        g_log.clear();
        // The real game's links, as the program's wiring installs them;
        // no scripts and no scene.
        Game_RegisterClasses();
        gameScripts.Install(&m_noScripts);
        gameScene.Install(&m_noScene);
    }
    void TearDown() override {
        // A case that stopped the game ended its run: the switch back takes
        // a fresh one (the tests' main ends it). The run's own state goes
        // with the run.
        if (!gameRun.Live()) {
            EXPECT_EQ(std::string(gameRun.Begin().c_str()), "");
        }
        menuStack.CloseMenu(true);
        // Back to the null loop: the recording loops die with the fixture.
        runState.SetPendingState(GS_NONE);
        m_game.Tick();
        gameScene.Install(nullptr);
        m_game.SetPlayLoop(&playLoop);
        gameScripts.Install(nullptr);
        // The player's lock and command go with the run.
        g_notes.armed = false;
        gameText.SetScreen(nullptr);
        sys->SetCommandLine(0, nullptr);
        timerSys = m_oldTimer;
        soundSystem = m_oldSound;
        inputSys = m_oldInput;
        Key_UnbindAll();
    }
    void Write(const char *name, const char *text) { std::ofstream(m_dir + "/" + name) << text; }
    // Runs a switch to state: the tick that switches and nothing else.
    void SwitchTo(int state) {
        runState.SetPendingState(state);
        TickGame();
    }
    // A game tick with the player object watched.
    void TickGame() {
        ArmPlayer();
        m_game.Tick();
        NotePlayer();
        DisarmPlayer();
    }
    void InstallRecorders() {
        gameScene.Install(&m_level);
        m_game.SetPlayLoop(&m_level.play);
        gameScripts.Install(&m_scripts);
        gameText.SetScreen(&m_screen);
    }
    bool Logged(const std::string &line) const {
        for (const std::string &l : g_log) {
            if (l == line) {
                return true;
            }
        }
        return false;
    }

    zavScratchBasePath m_base{"zavgame"};
    const std::string &m_dir = m_base.dir;
    zavGameLocal &m_game = gameLocal;
    zavFakeGameScripts m_noScripts;
    zavFakeGameScene m_noScene;
    FakeTimer m_timer;
    FakeSound m_sound;
    zavFakeInput m_input;
    zavTimer *m_oldTimer = nullptr;
    zavSound *m_oldSound = nullptr;
    zavInput *m_oldInput = nullptr;
    RecordingLevel m_level;
    RecordingScripts m_scripts;
    RecordingScreen m_screen;
    zavMenuStandIn m_mainMenu{MENU_MAIN, s_mainMenu};
    zavMenuStandIn m_optionsMenu{MENU_OPTIONS, s_optionsMenu};
};

// --- Init ---

TEST_F(GameTest, InitAddsActionsThenReadsTheConfiguration) {
    // Only default.cfg: it is read, and its binding finds its action.
    Write("default.cfg", "bind w forward\n");
    m_game.Init();
    ASSERT_EQ(Action_Count(), 10);
    EXPECT_EQ(Action_Find("attack"), 0);
    EXPECT_EQ(Action_Find("+weapnext"), 6);
    EXPECT_EQ(Action_Find("mapzoomout"), 9);
    EXPECT_TRUE(Key_IsBoundTo('w', "forward"));

    // config.cfg present: default.cfg is never read; a second Init adds no actions.
    Key_UnbindAll();
    Write("config.cfg", "bind s backward\n");
    m_game.Init();
    EXPECT_EQ(Action_Count(), 10);
    EXPECT_TRUE(Key_IsBoundTo('s', "backward"));
    EXPECT_FALSE(Key_IsBoundTo('w', "forward"));
}

TEST_F(GameTest, InitSetsTheGameVariablesAndTheSaveDirectory) {
    InstallRecorders();
    runState.SetGameSpeed(0.5f, 2.0f);
    runState.SetPaused(true);
    m_game.Init();

    struct {
        const char *key;
        const char *value;
    } const expected[] = {{"g_difficulty", "1"},    {"g_newgame", "0"},        {"g_startmap", "none"},
                          {"g_restartmap", "none"}, {"g_trainingmap", "none"}, {"g_creditsmap", "none"},
                          {"g_hubmapid", "0"},      {"g_hubwarptid", "0"},     {"g_resetboss", "0"}};
    for (const auto &e : expected) {
        zavStr value;
        ASSERT_TRUE(runState.GameVariables().GetString(e.key, value)) << e.key;
        EXPECT_STREQ(value.c_str(), e.value) << e.key;
    }
    EXPECT_EQ(runState.GetDifficulty(), 1);
    EXPECT_EQ(runState.TargetGameSpeed(), 1.0f);
    EXPECT_FALSE(runState.Paused());
    EXPECT_TRUE(Logged("scripts init"));
    EXPECT_EQ(access((m_dir + "/saves").c_str(), F_OK), 0);
    // No "-runmap": nothing requested.
    EXPECT_EQ(runState.PendingState(), 0);
}

TEST_F(GameTest, RunmapEnablesCheatsAndRequestsTheMap) {
    char prog[] = "zav";
    char opt[] = "-runmap";
    char map[] = "maps/test.map";
    char *argv[] = {prog, opt, map};
    sys->SetCommandLine(3, argv);
    m_game.Init();
    EXPECT_TRUE(runState.CheatsUsed());
    EXPECT_EQ(runState.PendingState(), GS_LOADMAP);
    EXPECT_STREQ(hubTable.PendingMapName().c_str(), "maps/test.map");
    // The game began there: game over starts the new game there too, whatever
    // the scripts' newgame names as the start (there is no level yet, so the
    // request goes straight to the hub manager).
    runState.GameVariables().SetValue("g_startmap", "maps/elsewhere.map");
    hubManager.RestartAfterGameOver();
    EXPECT_STREQ(hubTable.PendingMapName().c_str(), "maps/test.map");
}

TEST_F(GameTest, RunmapWithoutAMapNameRequestsNothing) {
    char prog[] = "zav";
    char opt[] = "-runmap";
    char *argv[] = {prog, opt};
    sys->SetCommandLine(2, argv);
    m_game.Init();
    EXPECT_EQ(runState.PendingState(), 0);
    EXPECT_FALSE(runState.CheatsUsed());
}

// --- Start ---

TEST_F(GameTest, StartLooksUpFontsShowsTheLoadingScreenAndResetsThePlayer) {
    InstallRecorders();
    char prog[] = "zav";
    char skip[] = "-skipintromovies";
    char *argv[] = {prog, skip};
    sys->SetCommandLine(2, argv);
    m_game.Init();
    // Init's last step: what Start loads first, read ahead of the window.
    ASSERT_GE(g_log.size(), 3u) << "Init read nothing ahead";
    const std::vector<std::string> ahead(g_log.end() - 3, g_log.end());
    EXPECT_EQ(ahead[0], "font ahead halvosmfont");
    EXPECT_EQ(ahead[1], "font ahead halvofont");
    g_log.clear();
    ArmPlayer();
    m_game.Start();
    DisarmPlayer();
    // The picture read ahead is the one shown, whatever the clock says now.
    EXPECT_TRUE(Logged("loading " + ahead[2].substr(std::string("loading ahead ").size()))) << ahead[2];

    const std::vector<std::string> order = {"font halvosmfont", "font halvofont", "play Init",
                                            "player reset",     "loading done",   "ahead done"};
    size_t at = 0;
    for (const std::string &line : g_log) {
        if (at < order.size() && line == order[at]) {
            at++;
        }
    }
    EXPECT_EQ(at, order.size());
    // One of the two pictures, by the parity of the clock's seconds.
    EXPECT_TRUE(Logged("loading gfx/loadback.png") || Logged("loading gfx/loadback2.png"));
    m_game.Stop();
}

// The intro option as config.cfg brings it to the next start (the options
// page's toggle saves it there): on, the start plays the intro movie, which
// is absent here, so the player warns naming it (a preload cancelled unplayed
// says nothing); off, the movie is never played.
TEST_F(GameTest, TheIntroOptionDecidesWhetherStartPlaysTheIntro) {
    struct {
        const char *setting;
        bool plays;
    } const cases[] = {{"0", false}, {"1", true}};
    const std::string saved = g_showintromovie.GetString();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("g_showintromovie ") + c.setting);
        InstallRecorders();
        Write("config.cfg", (std::string("seta g_showintromovie \"") + c.setting + "\"\n").c_str());
        // The opposite until the configuration is read.
        g_showintromovie.Set(c.plays ? "0" : "1");
        zavRecordingSystem recorder;
        zavSystem *const real = sys;
        sys = &recorder;
        char prog[] = "zav";
        char *argv[] = {prog};
        sys->SetCommandLine(1, argv);
        m_game.Init();
        m_game.Start();
        m_game.Stop();
        sys = real;
        const bool asked = recorder.Warned("Orvenlake.avi");
        EXPECT_EQ(asked, c.plays) << "with the intro option " << c.setting << " the start "
                                  << (asked ? "played" : "did not play") << " the intro movie; its warnings:\n"
                                  << ::testing::PrintToString(recorder.warnings);
    }
    g_showintromovie.Set(saved.c_str());
}

// --- Tick: state switches ---

TEST_F(GameTest, APendingStateTickDoesNothingElse) {
    InstallRecorders();
    const int ticks = m_game.TickCount();
    SwitchTo(GS_NONE);
    // No loop tick, no command, no count.
    EXPECT_EQ(m_game.TickCount(), ticks);
    EXPECT_FALSE(Logged("build command"));
    EXPECT_FALSE(Logged("clear command"));
    EXPECT_EQ(runState.GameState(), GS_NONE);
    EXPECT_EQ(runState.PendingState(), 0);
    // Every sound stopped first.
    ASSERT_GE(g_log.size(), 3u) << "Init read nothing ahead";
    EXPECT_EQ(g_log[0], "stop source 0");
    EXPECT_EQ(g_log[2], "stop source 2");
    EXPECT_TRUE(session.m_bResetTiming);
    session.m_bResetTiming = false;

    // The next tick is an ordinary one, on the title that out of a level
    // always shows.
    g_log.clear();
    TickGame();
    EXPECT_EQ(m_game.TickCount(), ticks + 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"menu 0 Tick", "clear command"}));
}

TEST_F(GameTest, ALoadMapTickStartsNoLoopAndTheNextStartsTheLevel) {
    InstallRecorders();
    SwitchTo(GS_LEVEL);
    ASSERT_EQ(m_game.CurrentLoop(), &m_level.play);

    // A map that does not exist: the load ends in a pending GS_NONE.
    g_log.clear();
    hubTable.ChangeMap("maps/missing.map");
    m_game.Tick();
    EXPECT_EQ(m_game.CurrentLoop(), m_game.NullLoop());
    EXPECT_EQ(runState.GameState(), GS_LEVEL);  // unchanged by the load tick
    EXPECT_EQ(runState.PendingState(), GS_NONE);
    EXPECT_TRUE(Logged("play Stop"));
    EXPECT_FALSE(Logged("play Start"));

    m_game.Tick();
    EXPECT_EQ(runState.GameState(), GS_NONE);
    EXPECT_EQ(m_game.CurrentLoop(), m_game.NullLoop());
}

TEST_F(GameTest, SwitchingToALevelStartsThePlayLoopAndReseeds) {
    InstallRecorders();
    m_timer.ms = 0x12345;
    zavMath::SetRawSeed(7);
    SwitchTo(GS_LEVEL);
    EXPECT_EQ(g_log.back(), "play Start");
    EXPECT_EQ(zavMath::GetSeed(), 0x1234u * 0x21B9Au + 0x10DCDu);
    EXPECT_EQ(runState.RandomSeed(), zavMath::GetSeed());

    // The shift is arithmetic: a clock past 2^31 ms seeds from a negative count.
    m_timer.ms = 0x80000010u;
    SwitchTo(GS_LEVEL);
    const uint32_t n = static_cast<uint32_t>(static_cast<int32_t>(0x80000010u) >> 4);
    EXPECT_EQ(zavMath::GetSeed(), n * 0x21B9Au + 0x10DCDu);
}

struct SwitchCase {
    int pending;
    bool playLoop;
};

class StateSwitch : public GameTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(StateSwitch, PicksTheLoop) {
    InstallRecorders();
    SwitchTo(GetParam().pending);
    EXPECT_EQ(runState.GameState(), GetParam().pending);
    EXPECT_EQ(m_game.CurrentLoop(),
              GetParam().playLoop ? static_cast<zavGameLoop *>(&m_level.play) : m_game.NullLoop());
}

INSTANTIATE_TEST_SUITE_P(Cases, StateSwitch,
                         ::testing::Values(SwitchCase{GS_NONE, false}, SwitchCase{GS_LEVEL, true}, SwitchCase{7, false},
                                           SwitchCase{-1, false}));

TEST_F(GameTest, WithoutAPlayLoopALevelRunsTheNullLoop) {
    m_game.SetPlayLoop(nullptr);
    SwitchTo(GS_LEVEL);
    EXPECT_EQ(runState.GameState(), GS_LEVEL);
    EXPECT_EQ(m_game.CurrentLoop(), m_game.NullLoop());
    SwitchTo(GS_NONE);
    m_game.SetPlayLoop(&playLoop);
}

// --- Tick: ordinary ticks ---

TEST_F(GameTest, PausedInALevelTicksOnlyTheHud) {
    InstallRecorders();
    SwitchTo(GS_LEVEL);
    g_log.clear();
    runState.SetPaused(true);
    TickGame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"build command", "paused hud", "clear command"}));

    // Outside a level a pause ticks nothing but the title.
    SwitchTo(GS_NONE);
    g_log.clear();
    TickGame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"menu 0 Tick", "clear command"}));

    runState.SetPaused(false);
    SwitchTo(GS_LEVEL);
    g_log.clear();
    TickGame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"build command", "play Tick", "clear command"}));
}

TEST_F(GameTest, TheMenuFlagsClearAfterEveryTick) {
    menuStack.SetMenuFlags(0x11);
    m_game.Tick();
    EXPECT_EQ(menuStack.MenuFlags(), 0u);
}

TEST_F(GameTest, GameSpeedEasesTowardTheTargetAndSnaps) {
    runState.SetCurrentGameSpeed(0.5f);
    runState.SetGameSpeed(1.0f, 4.0f);
    // A quarter of the gap per tick, in double precision.
    const float expected[] = {0.625f,
                              0.71875f,
                              0.7890625f,
                              0.841796875f,
                              0.88134765625f,
                              0.9110107421875f,
                              0.933258056640625f,
                              0.94994354248046875f,
                              0.96245765686035156f,
                              0.97184324264526367f,
                              0.97888243198394775f,
                              0.98416182398796082f,
                              0.98812136799097061f,
                              1.0f};
    for (float e : expected) {
        m_game.Tick();
        EXPECT_FLOAT_EQ(runState.GameSpeed(), e);
    }
    EXPECT_EQ(runState.GameSpeed(), 1.0f);
}

struct SpeedCase {
    float target;
    float blend;
    float wantTarget;
    float wantBlend;
};

class GameSpeedLimits : public GameTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(GameSpeedLimits, ClampTargetAndBlend) {
    runState.SetGameSpeed(GetParam().target, GetParam().blend);
    EXPECT_EQ(runState.TargetGameSpeed(), GetParam().wantTarget);
    EXPECT_EQ(runState.GameSpeedBlend(), GetParam().wantBlend);
}

INSTANTIATE_TEST_SUITE_P(Cases, GameSpeedLimits,
                         ::testing::Values(SpeedCase{0.5f, 4.0f, 0.5f, 4.0f}, SpeedCase{2.0f, 1.0f, 1.0f, 1.0f},
                                           SpeedCase{-1.0f, 0.5f, 0.0f, 1.0f}, SpeedCase{0.0f, 0.0f, 0.0f, 1.0f}));

TEST_F(GameTest, ASlowTargetIsReachedWithoutSnapping) {
    runState.SetCurrentGameSpeed(1.0f);
    runState.SetGameSpeed(0.0f, 2.0f);
    m_game.Tick();
    EXPECT_FLOAT_EQ(runState.GameSpeed(), 0.5f);
    m_game.Tick();
    EXPECT_FLOAT_EQ(runState.GameSpeed(), 0.25f);
}

// --- Input ---

TEST_F(GameTest, InputRunsTheBindingsThenTheLoop) {
    InstallRecorders();
    m_game.Init();
    Cmd_Execute("bind w forward");
    gameEvent_s down = {ev_keydown, 'w', 0, 0, 0};
    gameEvent_s up = {ev_keyup, 'w', 0, 0, 0};
    gameEvent_s motion = {ev_mouse, 3, 4, 5, 6};
    gameEvent_s axes = {ev_joystick, 9, 0, 0, 0};
    g_log.clear();

    // The null loop takes nothing.
    EXPECT_FALSE(m_game.ProcessInput(&down));
    EXPECT_EQ(Action_PeekState(Action_Find("forward")), 1);
    EXPECT_FALSE(m_game.ProcessInput(&up));
    // Released before any read: the tap is read once.
    EXPECT_EQ(Action_GetState(Action_Find("forward")), 1);
    EXPECT_EQ(Action_PeekState(Action_Find("forward")), 0);
    // Mouse motion and joystick axes go to the player's command.
    EXPECT_FALSE(m_game.ProcessInput(&motion));
    EXPECT_EQ(gamePlayer.cmd.mouseX, 3);
    EXPECT_EQ(gamePlayer.cmd.mouseY, 4);
    EXPECT_FALSE(m_game.ProcessInput(&axes));
    EXPECT_EQ(gamePlayer.cmd.joyPitchAxis, 9);
    EXPECT_TRUE(g_log.empty());

    // In a level the play loop gets the event after the bindings.
    SwitchTo(GS_LEVEL);
    g_log.clear();
    EXPECT_TRUE(m_game.ProcessInput(&down));
    EXPECT_EQ(Action_PeekState(Action_Find("forward")), 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"play Input 0"}));
    m_game.ProcessInput(&up);

    m_game.Stop();
    EXPECT_NE(ReadAll(m_dir + "/config.cfg").find("bind w \"forward\"\n"), std::string::npos);
}

TEST_F(GameTest, WithAMenuOpenBindingsAndMouseComeBeforeTheMenu) {
    InstallRecorders();
    ASSERT_EQ(zavMenu::Get(MENU_MAIN), &s_mainMenu);
    m_game.Init();
    Cmd_Execute("bind w forward");
    SwitchTo(GS_LEVEL);
    menuStack.ShowMenu(MENU_MAIN);
    g_log.clear();
    ArmPlayer();

    gameEvent_s down = {ev_keydown, 'w', 0, 0, 0};
    gameEvent_s motion = {ev_mouse, 7, -2, 0, 0};
    EXPECT_FALSE(m_game.ProcessInput(&down));
    EXPECT_EQ(Action_PeekState(Action_Find("forward")), 1);
    EXPECT_FALSE(m_game.ProcessInput(&motion));
    EXPECT_EQ(g_log, (std::vector<std::string>{"menu 0 Input 0", "mouse 7 -2", "menu 0 Input 2"}));
    DisarmPlayer();
    gameEvent_s up = {ev_keyup, 'w', 0, 0, 0};
    m_game.ProcessInput(&up);
}

// --- Menus ---

TEST_F(GameTest, MenusTickInsteadOfTheCommandAndPause) {
    InstallRecorders();
    SwitchTo(GS_LEVEL);
    session.ShowCursor(false);
    m_input.grabWanted = true;
    menuStack.ShowMenu(MENU_MAIN);
    EXPECT_TRUE(runState.Paused());
    EXPECT_FALSE(session.CursorShown()) << "the pointer is drawn before the player moves it";
    EXPECT_FALSE(m_input.grabWanted);

    g_log.clear();
    TickGame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"menu 0 Tick", "paused hud", "clear command"}));

    // Opening the current menu again adds nothing.
    menuStack.ShowMenu(MENU_MAIN);
    EXPECT_EQ(menuStack.MenuDepth(), 1);

    // 0 then 5, close one: 5 is deselected and fades, 0 is shown again.
    menuStack.ShowMenu(MENU_OPTIONS);
    g_log.clear();
    menuStack.CloseMenu(false);
    EXPECT_EQ(g_log, (std::vector<std::string>{"menu 5 Deselect", "menu 0 Show"}));
    EXPECT_EQ(menuStack.CurrentMenu(), &s_mainMenu);
    EXPECT_EQ(menuStack.PreviousMenu(), &s_optionsMenu);

    // The fading menu loses 0.05 a tick, never below 0.
    s_optionsMenu.fade = 0.07f;
    m_game.Tick();
    EXPECT_NEAR(s_optionsMenu.fade, 0.02f, 1e-6f);
    m_game.Tick();
    EXPECT_EQ(s_optionsMenu.fade, 0.0f);

    // Closing the last menu gives the mouse back (it was held before) and unpauses.
    menuStack.CloseMenu(false);
    EXPECT_EQ(menuStack.CurrentMenu(), nullptr);
    EXPECT_FALSE(runState.Paused());
    EXPECT_FALSE(session.CursorShown());
    EXPECT_TRUE(m_input.grabWanted);
}

TEST_F(GameTest, AStateChangeClosesOneMenuLevel) {
    InstallRecorders();
    menuStack.ShowMenu(MENU_MAIN);
    menuStack.ShowMenu(MENU_OPTIONS);
    g_log.clear();
    SwitchTo(GS_NONE);
    EXPECT_EQ(menuStack.CurrentMenu(), &s_mainMenu);
    EXPECT_EQ(menuStack.MenuDepth(), 1);
}

// --- Draw ---

TEST_F(GameTest, DrawDrawsNothingWhileASwitchIsPending) {
    InstallRecorders();
    SwitchTo(GS_LEVEL);
    menuStack.ShowMenu(MENU_MAIN);
    g_log.clear();
    runState.SetPendingState(GS_NONE);
    m_game.Draw();
    EXPECT_TRUE(g_log.empty());
    runState.SetPendingState(0);

    m_game.Draw();
    ASSERT_GE(g_log.size(), 3u) << "Init read nothing ahead";
    EXPECT_EQ(g_log[0], "play Draw");
    EXPECT_EQ(g_log[1], "menu 0 Draw");
    EXPECT_EQ(g_log[2], "scripts stats");
}

TEST_F(GameTest, StatisticsOverlaysDrawOnlyWhileSwitchedOn) {
    InstallRecorders();
    gameCommandFlags.statSound = true;
    gameCommandFlags.statObject = true;
    m_game.Draw();
    gameCommandFlags.statSound = false;
    gameCommandFlags.statObject = false;
    // Two of the three fake sources play.
    const std::vector<std::string> want = {"scripts stats", "stat Active Sounds 2", "stat Sound Shader Size 0",
                                           "stat move 16",  "stat Game Objects 0",  "stat move 16"};
    EXPECT_EQ(g_log, want);
}

// --- Cheats, bug reports, stop ---

TEST_F(GameTest, CheatsAreMarkedOnce) {
    EXPECT_FALSE(runState.CheatsUsed());
    runState.EnableCheats();
    runState.EnableCheats();
    EXPECT_TRUE(runState.CheatsUsed());
}

TEST_F(GameTest, PrintInfoOnlyInALevel) {
    InstallRecorders();
    m_game.Init();
    const std::string path = m_dir + "/bug.txt";
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    m_game.PrintInfo(f);
    std::fclose(f);
    EXPECT_EQ(ReadAll(path), "");

    SwitchTo(GS_LEVEL);
    PlayerFields().lives = 6;
    f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    m_game.PrintInfo(f);
    std::fclose(f);
    const std::string text = ReadAll(path);
    EXPECT_EQ(text.rfind("------------Bugit Debug Command-------------\nbugitgo ", 0), 0u) << text;
    EXPECT_NE(text.find("\n------------Player Info-------------\n"), std::string::npos);
    EXPECT_NE(text.find("\nlives = 6\n"), std::string::npos);
    EXPECT_NE(text.find("\n------------Game Info-------------\n"), std::string::npos);
    EXPECT_NE(text.find("Difficulty = 1\n"), std::string::npos);
    EXPECT_NE(text.find("\n------------Game Variables-------------\n"), std::string::npos);
    EXPECT_NE(text.find("g_startmap = none\n"), std::string::npos);
    EXPECT_NE(text.find("\n------------Game Objects-------------\n"), std::string::npos);
}

TEST_F(GameTest, StopShutsEverythingDownAndWritesTheConfiguration) {
    InstallRecorders();
    m_game.Init();
    gameDefs.SoundLookup().Push(zavStr("s"));
    gameDefs.MusicLookup().Push(zavStr("m"));
    g_log.clear();
    ArmPlayer();
    m_game.Stop();
    // The stop ended the run and the player with it: nothing of him to unlock.
    g_notes.armed = false;
    // The loading picture goes first: a quit from inside the start holds it.
    const std::vector<std::string> head = {"loading done",  "ahead done",     "stop source 0",   "stop source 1",
                                           "stop source 2", "scene shutdown", "player shutdown", "scripts clear level"};
    ASSERT_GE(g_log.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(g_log.begin(), g_log.begin() + static_cast<long>(head.size())), head);
    EXPECT_EQ(gameDefs.SoundLookup().Length(), 0u);
    EXPECT_EQ(gameDefs.MusicLookup().Length(), 0u);
    EXPECT_EQ(access((m_dir + "/config.cfg").c_str(), F_OK), 0);
}

}  // namespace
