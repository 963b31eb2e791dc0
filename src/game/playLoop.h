// zavPlayLoop: the game loop of a running level (game state GS_LEVEL). The
// game object makes the one instance, playLoop, its current loop once a map
// has loaded; then it calls Start once, Tick per 60 Hz tick (unless paused),
// Draw per frame, ProcessInput per event no menu took, and Stop when the
// level is left.
//
//   hubTable.ChangeMap("maps/map01.map");   // two ticks later: Start
//   playLoop.Tick();            // objects, player, HUD, world sounds, camera, scripts
//   playLoop.Draw();            // view, scene, HUD, automap, camera overlay, fades
//   playLoop.ChangeMap("maps/map02.map");          // through the camera's fade
//   playLoop.StartWarp(pawn, 12, 3);               // fade, place, fade back
//
// The loop counts the level's play ticks and sets up its view, and keeps the
// warp's tag and fade, the death and game-over flags and the pending map of a
// map change (all in levelState, for the rooms below it); it owns the automap
// and the rest of the warp state. It drives the game's heads-up display, GameHud(), and the
// player object, gamePlayer; the scene renderer through the game.scene slot
// and the scripts through the game.scripts slot. It is the zavLevelFlow the
// rooms below call through LevelFlow(), and takes their flowRequests after
// each step of its tick. Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>

#include "framework/str.h"
#include "game/flowEvents.h"
#include "game/game.h"
#include "game/hud/automap.h"
#include "math/mathlib.h"
#include "renderer/renderView.h"

class zavActor;
class zavPlayer;

class zavPlayLoop : public zavGameLoop, public zavLevelFlow {
public:
    // Seconds of the game-over wait before the restart, and before a key
    // press may restart.
    static constexpr float GAME_OVER_RESTART = 4.0f;
    static constexpr float GAME_OVER_KEY_WAIT = 1.0f;
    // The first play ticks of a level only count; the world steps after these.
    static constexpr int SETTLE_TICKS = 4;
    // Lines of CheckKeys stay this many ticks.
    static constexpr int KEY_MESSAGE_TICKS = 480;
    // Warp fade: per tick and full.
    static constexpr float WARP_FADE_STEP = 2.0f;
    static constexpr float WARP_FADE_FULL = 60.0f;
    // Actor type of warp destinations.
    static constexpr int WARP_DESTINATION_TYPE = 4000;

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
    zavAutomap &Automap() { return m_automap; }

    // The boss bar (the HUD's).
    void TagActorForBossBar(zavActor *actor);
    void RemoveBossActor();
    // Two HUD lines about the current hub's keys; nothing without keys.
    void CheckKeys() override;
    // The key pickup shot: the message naming the key's hub and the pawn's
    // pickup state, then after the shot's wait the key's exit warp, when it
    // has one for this map. Nothing without a touched key.
    void KeyPickupStart(zavActor *player) override;
    void KeyPickupWarp() override;
    // The line that a key of the named map was found, in the current
    // language: its sentence ("$str_007") with the name where it has "%s".
    static zavStr KeyFoundMessage(const char *mapTitle);
    // Lives (unless loseLife is false or infinite lives), then the checkpoint
    // map again; once per death.
    void HandlePlayerDeath(bool loseLife = true) override;
    // The game-over wait: restart after 4 s, or at a press after 1 s.
    void GameOver();

    // Map change through the camera's fade; ignored while a load is pending.
    void ChangeMap(const char *mapName) override;
    // Warps: to the destination actor (type 4000) with tag in map mapId, or
    // to a free position; a tag warp needs the actor in a sector and a tag
    // other than the one in progress.
    void StartWarp(zavActor *actor, int tag, int mapId) override;
    void StartFreeWarp(zavActor *actor, const zavVec3 &position, float yaw, int sector, int mapId);
    // Places the pawn at the warp's destination, or starts its map's load.
    void FinishWarp();
    void DrawWarpFade();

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
    float GameOverTime() const { return m_gameOverTime; }
    // The "statplayloop" overlay.
    bool StatsShown() const { return m_bShowStats; }
    void ToggleStats() { m_bShowStats = !m_bShowStats; }
    // The play loop's cinematic lock (the player cannot act).
    bool CinematicLock() const { return m_bCinematicLock; }
    // Also the player object's lock.
    void SetCinematicLock(bool on) override;
    // The automap (zavLevelFlow): zoom by the tick's buttons, open or close
    // answering whether it was open; the built-in shots (zavLevelShot).
    void ZoomAutomap(uint32_t buttons) override { m_automap.Zoom(buttons); }
    bool SetAutomapOpen(bool open) override;
    void PlayShot(int shot) override;
    // What the rooms below asked for (flowRequests): the credits' end, then
    // the menus' and the hub manager's; at the points of the tick where the
    // call they replace was made.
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

    // Warp state.
    bool WarpActive() const { return m_bWarpActive; }
    bool WarpArrived() const { return m_bWarpArrived; }
    bool WarpMapChange() const { return m_bWarpMapChange; }
    int WarpMapID() const { return m_warpMapID; }
    // Where a free warp puts the pawn.
    struct freeWarp_s {
        zavVec3 origin;
        float yaw = 0.0f;
        int32_t sector = 0;
    };
    const freeWarp_s &FreeWarp() const { return m_freeWarpInfo; }
    const uint8_t *FadeColor() const { return m_fadeColor; }

private:
    void WorldStep();
    void DrawStats();

    zavAutomap m_automap;
    float m_tickTime = 0.0f;
    bool m_bShowStats = false;
    bool m_bPaused = false;
    uint64_t m_tickProfile = 0;
    bool m_bWarpActive = false;
    bool m_bWarpArrived = false;
    bool m_bFreeWarp = false;
    bool m_bWarpMapChange = false;
    int32_t m_warpMapID = -1;
    uint8_t m_fadeColor[3] = {0, 0, 0};
    freeWarp_s m_freeWarpInfo;
    float m_gameOverTime = 0.0f;
    bool m_bCinematicLock = false;
    bool m_bCreditsFinished = false;
    float m_creditsTimer = 0.0f;
};

// The game's play loop.
extern zavPlayLoop playLoop;

// The play view from the game's pawn through the camera (the camera's own
// view without a pawn).
void PlayLoop_PawnView(zavRenderView &view);
