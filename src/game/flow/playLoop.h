// zavPlayLoop: the game loop of a running level (game state GS_LEVEL). The
// game object makes the one instance, playLoop, its current loop once a map
// has loaded; then it calls Start once, Tick per 60 Hz tick (unless paused),
// Draw per frame, ProcessInput per event no menu took, and Stop when the
// level is left.
//
//   hubTable.ChangeMap("maps/map01.map");   // two ticks later: Start
//   playLoop.Tick();            // objects, player, HUD, world sounds, camera, scripts
//   playLoop.Draw();            // view, scene, HUD, automap, camera overlay, fades
//
// The loop counts the level's play ticks and sets up its view, and ticks
// and draws the automap. Its tick goes through the level's rules
// (levelRules), which keep their own clock (the game-over wait, the warp's
// fade that holds the world): it hands them its tick once and acts on what
// they report, the game's restart after game over. It drives the game's
// heads-up display, GameHud(), and the player object, gamePlayer; the scene
// renderer through the game.scene slot and the scripts through the
// game.scripts slot. Each step of its tick runs through Step, which takes
// what the rooms below asked for right after it (TakeRequests).
// Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>

#include "framework/str.h"
#include "game/base/flowEvents.h"
#include "game/game.h"
#include "game/view/levelRules.h"
#include "math/mathlib.h"
#include "renderer/renderView.h"

class zavActor;
class zavPlayer;

class zavPlayLoop : public zavGameLoop, private zavLevelTick {
public:
    // The first play ticks of a level only count; the world steps after these.
    static constexpr int SETTLE_TICKS = 4;

    zavPlayLoop();
    ~zavPlayLoop() override = default;
    zavPlayLoop(const zavPlayLoop &) = delete;
    zavPlayLoop &operator=(const zavPlayLoop &) = delete;

    // Once per program run (the game's Start): HUD, camera, flags.
    void Init() override;
    // Level start: begin-level callbacks, player, level script, camera fade,
    // scene, map script 0, mouse.
    void Start() override;
    // Level end: scene, end-level callbacks, player, camera, music, scripts,
    // the world's unload.
    void Stop() override;
    void Draw() override;
    void Tick() override;
    void PrintInfo(FILE * /*f*/) override {}
    bool ProcessInput(const gameEvent_s *ev) override;

    float TickTime() const { return m_tickTime; }

    // The boss bar (the HUD's).
    void TagActorForBossBar(zavActor *actor);
    void RemoveBossActor();

    // Translated HUD messages of a "$str_" key.
    void AddMessage(const char *key, int ticks);
    void PrintLine(const char *key, int line, int ticks);
    void PrintHelp(const char *key, bool endGame);

    // What the game object runs for the loop while the game is paused.
    void TickPausedHud();
    void TickPaused() override { TickPausedHud(); }

    // The "pausegame" state: no world step while set.
    bool WorldPaused() const { return m_bPaused; }
    void SetWorldPaused(bool paused) { m_bPaused = paused; }
    // The "statplayloop" overlay.
    bool StatsShown() const { return m_bShowStats; }
    void ToggleStats() { m_bShowStats = !m_bShowStats; }
    // The one take of what the rooms below asked for: the credits' end
    // (flowRequests), the game-over picture the rules began at the last take
    // (heard by the HUD at once), the level's rules' (levelRules.TakeRequests),
    // then the menus' and the hub manager's; after each step of the tick,
    // where the call they replace was made, and by the game object around
    // the menus.
    void TakeRequests();

    // The credits roll has scrolled out: from CREDITS_END_WAIT seconds on, a
    // line asks for a key, and the next key, mouse or joystick button press
    // ends the credits: the level is left for the title menu, as at start-up.
    static constexpr float CREDITS_END_WAIT = 1.0f;
    // The prompt stays while nobody presses anything (an hour).
    static constexpr int CREDITS_PROMPT_TICKS = 60 * 60 * 60;
    void CreditsFinished();
    bool CreditsDone() const { return m_bCreditsFinished; }
    float CreditsTimer() const { return m_creditsTimer; }

private:
    // The level's tick as the rules run it (zavLevelTick).
    bool BeginTick() override;
    bool WorldMayStep() const override;
    void StepWorld() override;
    // One step of the tick, then the take of what it asked for.
    void Step(void (*step)());
    void DrawStats();

    float m_tickTime = 0.0f;
    bool m_bShowStats = false;
    bool m_bPaused = false;
    uint64_t m_tickProfile = 0;
    bool m_bCreditsFinished = false;
    float m_creditsTimer = 0.0f;
};

// The game's play loop.
extern zavPlayLoop playLoop;

// The play view from the game's pawn through the camera (the camera's own
// view without a pawn).
void PlayLoop_PawnView(zavRenderView &view);
