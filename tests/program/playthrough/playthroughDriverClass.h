// The playthrough's driver (Playthrough_Run in playthroughDriver.h starts
// it): it stands between the session and the real game and host, and once a
// tick runs the step of its script at hand. A step has a name, a budget in
// ticks, what it does once as it begins and what it does each tick until it
// says it is done; the script is the list of them, built at the start:
//
//   Add("gold_key", 1200, nullptr, Collect({"keyGold"}));
//
// Its parts are in files by concern:
//   playthroughDriver.cpp  the session's hooks, the run of the steps and the
//                          report's phases, held keys, the camera shots'
//                          probe, the quit and the metrics, observation
//   playthroughScript.cpp  the episode's and the training map's scripts, the
//                          menus
//   playthroughWalk.cpp    walking: routes over the map's tiles, pickups,
//                          the movement keys, backing and stepping away,
//                          turning the view
//   playthroughFight.cpp   the fights, the blows on the player, the line of
//                          fire; deaths and rebirths
//   playthroughScreen.cpp  screenshots and what they must show
// beside the helpers it reads with: the report and clock (playthroughReport.h),
// the screen's regions (playthroughScreen.h), the game's state and digests
// (playthroughDigest.h) and the map's tiles (playthroughTiles.h).
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/session.h"
#include "math/mathlib.h"
#include "platform/system.h"
#include "playthroughDigest.h"
#include "playthroughDriver.h"
#include "playthroughReport.h"
#include "playthroughScreen.h"
#include "playthroughTiles.h"
#include "renderer/image.h"

class zavActor;

namespace zavPlaythrough {

// Input at SDL's event layer.
void PushKey(SDL_Keycode sym, bool down);
void PushButton(uint8_t button, bool down);
// A press and its release in the same tick: the short tap a player's quick
// finger (or xdotool) makes.
void TapKey(SDL_Keycode sym);

class playthroughDriver : public zavSessionHost, public zavSessionGame {
public:
    void Install(playthroughMode mode, int extraDraws);

    // --- zavSessionGame: the real game, timed ---
    void Init() override { m_game->Init(); }
    void Start() override { m_game->Start(); }
    void Tick() override;
    void Draw() override;
    bool ProcessInput(const gameEvent_s *ev) override { return m_game->ProcessInput(ev); }
    void Stop() override;
    void PrintInfo(FILE *f) override { m_game->PrintInfo(f); }

    // --- zavSessionHost: the real host; a frame's end is timed and captured ---
    void InitRenderer() override { m_host->InitRenderer(); }
    void StartSound() override { m_host->StartSound(); }
    void FinishSound() override { m_host->FinishSound(); }
    void ShutdownSound() override { m_host->ShutdownSound(); }
    void ShutdownRenderer() override { m_host->ShutdownRenderer(); }
    void EndFrame() override;
    void UpdateSound() override { m_host->UpdateSound(); }
    bool WriteScreenPNG(FILE *f) override;
    void SetReadBuffer(int buffer) override { m_host->SetReadBuffer(buffer); }
    void ClearFrame() override;
    void SwapBuffers() override { m_host->SwapBuffers(); }
    void DrawStatLine(const char *label, int value) override { m_host->DrawStatLine(label, value); }
    void SkipStatLine() override { m_host->SkipStatLine(); }
    bool GetRHIStats(zavSessionRHIStats &out) override { return m_host->GetRHIStats(out); }
    bool LoadCursor(const char *name, int wrap, int filter) override { return m_host->LoadCursor(name, wrap, filter); }
    void DrawCursor(int x, int y) override {
        m_bPointerDrawn = true;
        m_host->DrawCursor(x, y);
    }
    zavFont *LoadFont(const char *name) override { return m_host->LoadFont(name); }
    void BeginOverlay(int width, int height) override { m_host->BeginOverlay(width, height); }
    void DrawString(zavFont *font, const char *text, float x, float y, uint32_t colour) override {
        m_host->DrawString(font, text, x, y, colour);
    }
    float StringWidth(zavFont *font, const char *text, int maxLength) override {
        return m_host->StringWidth(font, text, maxLength);
    }
    void DrawQuads(const zavConsoleQuad *quads, int count) override { m_host->DrawQuads(quads, count); }
    void DrawOverlayText(const char *text, float x, float y, const uint8_t rgba[4]) override {
        m_host->DrawOverlayText(text, x, y, rgba);
    }

private:
    // --- The run of the steps (playthroughDriver.cpp) ---
    // A step: begins once, then runs each tick until done or its ticks are spent.
    struct step {
        std::string name;
        int budget;
        std::function<void()> begin;
        std::function<bool()> update;
    };
    void Add(const char *name, int budget, std::function<void()> begin, std::function<bool()> update);
    void Check(const char *name, bool ok, const char *format, ...) ZAV_PRINTF(4, 5);
    void AttachStick();
    void RunScript();
    bool DeclineSavePrompt();
    void Abandon();
    void TakeFocus();
    // Held keys: each tick names the keys it wants down.
    void SetHeld(const std::set<SDL_Keycode> &wanted);
    void SetFire(bool on);
    // The camera shots' probe.
    static int RoundsHeld();
    static std::string ShotKind();
    void ProbeShot();
    void AddQuit();
    void FinishMetrics();
    void Observe();
    void ObservePointer();
    // A check that no frame has drawn the pointer yet: the scripted runs
    // never move the mouse.
    void CheckNoPointerDrawn(const char *name);

public:
    // A frame about to be shown, the intro movie's too (it plays inside the
    // game's start-up and swaps its pictures itself); false for a frame left
    // unrasterized, which is not swapped either.
    bool BeforeSwap();

private:
    // The intro movie as the generator makes it (tools/mkpak/mediaMovie.cpp):
    // 320 x 240 pictures, fitted into the window between black bars, whose
    // backdrop is violet at the top (30 16 60). Pictures of it seen before
    // Escape skips it, and the most that may still come after.
    static constexpr double INTRO_ASPECT = 320.0 / 240.0;
    static constexpr int INTRO_PICTURES = 5;
    static constexpr int INTRO_AFTER_SKIP = 2;
    struct introWatch {
        int frames = 0;    // frames shown during the start-up
        int pictures = 0;  // of them, the movie's
        int afterSkip = 0;
        bool skipped = false;
        regionColour top, bars;  // the last frame's, for a failure
    };
    void WatchIntro();
    // A scripted run rasterizes only the frames the driver reads: llvmpipe's
    // shading of the others was two thirds of a run's processor time, and
    // nothing looked at them. Their draws are still made (the HUD's numbers
    // are checked on each), with the rasterizer's discard on.
    bool FrameRead() const;
    void SetUnrasterized(bool on);
    bool m_bUnrasterized = false;

    // --- Walking (playthroughWalk.cpp) ---
    // The eight key pairs (f forward 1, back -1; r right 1, left -1),
    // best scored first (score: a unit direction's worth).
    struct keyPair {
        int f = 0, r = 0;
        float score = 0.0f;
    };
    bool WalkTo(spot target, float radius, std::set<SDL_Keycode> extra = {});
    static float NearestEnemy(spot at);
    spot NextOnTheWay(spot at, spot target);
    static void KeyDirection(int f, int r, float yaw, float &vx, float &vy);
    std::vector<keyPair> ScoredKeyPairs(const std::function<float(float, float)> &score);
    static std::set<SDL_Keycode> KeysOf(const keyPair &k, std::set<SDL_Keycode> keys);
    std::set<SDL_Keycode> MoveKeysToward(float ux, float uy, std::set<SDL_Keycode> keys);
    std::set<SDL_Keycode> BackAwayKeys(const zavVec3 &enemy);
    std::set<SDL_Keycode> SidestepKeys(const zavVec3 &enemy);
    std::function<bool()> Route(std::vector<spot> points, float radius = 40.0f);
    std::function<bool()> RouteToMessage(std::vector<spot> points, const char *message);
    std::function<bool()> Collect(std::vector<const char *> kinds);
    bool Aim(const zavVec3 &point, float tolerance);
    void StopTurning();

    // --- Fighting (playthroughFight.cpp) ---
    // The blows a damage class deals: its "damage" scaled by a factor from
    // its "randomFactor" to 1, as whole points.
    struct blowRange {
        std::string name;
        int least = 0, most = 0;
    };
    static blowRange BlowOf(const char *damageClass);
    static std::vector<const char *> DamageClassesOf(const std::string &kind);
    static std::string ClassOf(const std::vector<const char *> &classes, int blow, bool emptiedArmour);
    std::string BlowFrom(const char *fought, int blow, bool emptiedArmour);
    // What LineOfFireBlocked says of a wall in the line.
    static constexpr const char *WALL_IN_LINE = "a wall";
    std::string LineOfFireBlocked(zavActor *target, float room = 0.0f);
    bool WeaponHit(zavActor *a, int slot, int drop) const;
    // The launcher's shells (defs/damageInfo.txt: launcherBlast's radius is
    // in units of 10.24): a body whose middle is d from a burst takes its
    // damage x a factor from its randomFactor to 1 x sqrt(1 - d^2 / radius^2),
    // an enemy that scaled by its difficulty, the player who fired it a
    // quarter (docs/demo.md). Each tick the player's shells in flight are
    // seen (one moves 16 units a tick), and those gone since burst where
    // they were last seen, give or take BURST_SLACK.
    static constexpr float BLAST_UNIT = 10.24f;
    static constexpr float BURST_SLACK = 20.0f;
    static constexpr const char *SHELL_FX = "fx/launcher_shell.zfx";
    static float BlastRadius();
    void WatchShells(const char *step);
    bool BurstNear(const zavVec3 &point, float within) const;
    static float DifficultyScale(zavActor *a);
    static blowRange BlastAt(float d, float scale);
    // The player's share of his own shell's blast (docs/demo.md).
    static constexpr float OWN_BLAST_SCALE = 0.25f;
    std::function<bool()> ShellOnTheWall(spot wall);
    // Enemies of other kinds that join a fight: a shot is loud, so one awake
    // in earshot comes while the player fights another kind. Each one that
    // hunts him and has hurt him since the level was loaded is fought in
    // between; its kind's shots and hits are counted apart, and the kind
    // still has its own fight.
    struct joiners {
        std::map<zavActor *, int> health;
        std::map<std::string, int> shots, hits;
        // The kind the fire was last held at, "" for the kind fought; the
        // kind of the nearest joiner.
        std::string firingAt, nearestKind;
    };
    zavActor *NearestJoiner(const char *kind, int slot, joiners &j);
    // One fight's course, and what a tick's look at the kind found.
    struct fightState;
    struct fightScan;
    static constexpr int COME_TICKS = 1500;
    // The launcher's fight: backing away from one nearer than its blast
    // (BlastRadius and more), firing at one within the shells' sure aim.
    static constexpr float LAUNCHER_NEAREST = 256.0f, LAUNCHER_WITHIN = 900.0f;
    static constexpr float ATTACK_ROOM = 8.0f;
    std::function<bool()> Fight(const char *kind, int slot, float nearest, float fireWithin);
    void TallyBlowsAndShots(const char *kind, int slot, fightState &st);
    bool ScanKind(const char *kind, int slot, fightState &st, fightScan &scan);
    bool WatchFall(const char *kind, zavActor *a, fightState &st, fightScan &scan);
    bool KindHasAttacked(const char *kind, const fightState &st);
    std::string FightSummary(const char *kind, int slot, fightState &st, int asleep, bool landed);
    bool FightCannotGoOn(const char *kind, fightState &st, const fightScan &scan, bool landed, const std::string &said);
    bool FightOver(const char *kind, fightState &st, const fightScan &scan, bool landed, const std::string &said);
    void FaceAndFire(const char *kind, int slot, float nearest, float fireWithin, fightState &st, fightScan &scan,
                     bool landed, const std::string &said);
    // Deaths and rebirths.
    std::function<bool()> DieInTheSquare();
    std::string GuardsText();
    bool CheckWayOn(const char *name);
    std::function<bool()> Reborn(const std::string &name);
    // What a rebirth leaves the player, as the game defines it: full health,
    // no armour and no backpack; of what he held at his death every weapon,
    // key, life force and secret, and each kind of ammunition up to what a
    // player without the backpack carries.
    static constexpr int REBORN_HEALTH = 100;
    static constexpr int REBORN_ARMOUR = 0;
    struct carriedAmmo {
        int slot;
        const char *name;
        int most;
    };
    static constexpr carriedAmmo CARRIED_WITHOUT_BACKPACK[] = {{1, "pistol rounds", 60}, {2, "launcher shells", 12}};
    void CheckRebornKeeps(const char *name);
    // The game-over picture's wait with no key, as the rules give it
    // (docs/demo.md: a new game "after four seconds"), at 60 ticks a second.
    static constexpr int GAME_OVER_SECONDS = 4;
    static constexpr int GAME_OVER_TICKS = GAME_OVER_SECONDS * 60;

    // --- Screenshots (playthroughScreen.cpp) ---
    struct viewPose {
        zavVec3 origin;
        float yaw = 0.0f, pitch = 0.0f, fov = 0.0f;
    };
    bool Shot(const char *name);
    void CheckNotBlack(const char *name);
    // The sights' region of the frame, in fractions of the window.
    static constexpr std::array<double, 4> SIGHTS = {0.45, 0.35, 0.55, 0.7};
    // Pixels of the sights an enemy's body must cover for a frame to show
    // whether it is drawn: far off it is a few pixels, which a frame without
    // it barely tells from one with it.
    static constexpr int JUDGED_PIXELS = 10 * SEEN_PIXELS;
    int SightsCover(zavActor *actor, std::array<double, 4> region) const;
    void CaptureWithAndWithout(zavActor *actor, const char *name, std::array<double, 4> region);
    void CaptureEnemy();
    void CheckEnemyDrawn(const char *name);
    // The frame against the map at the view's pose: where a view ray meets
    // the sky (walkableTiles::ViewRay) the frame shows sky, where it meets a
    // wall it does not, and a frame drawn without the sky is the same there.
    // SKY_CHANGE: the most a point's colour (the sum over its channels) may
    // change for it to count as the same.
    struct skyPoint {
        double x, y;
        bool sky;
        float height;  // where the view ray met the map
        regionColour colour, again;
    };
    static constexpr double SKY_CHANGE = 12.0;
    // The lowest cloud layer stays above the 320-unit ceilings of the rooms
    // that look out under the sky (tools/mkpak/world.cpp, OpenSky).
    static constexpr float CLOUDS_ABOVE = 320.0f;
    std::vector<skyPoint> m_skyPoints;
    viewPose m_skyView;
    void SampleSkyAndWalls();
    void ResampleSkyAndWalls();
    regionColour PointColour(double x, double y) const;
    void CheckSkyAndWalls(const char *name);

    // --- The scripts (playthroughScript.cpp) ---
    bool Choose(int menuId, int item);
    std::function<bool()> ChooseThen(int menuId, int item, int nextMenu);
    std::function<bool()> HubToTheKey();
    std::function<bool()> ToTheArena();
    void BuildScript();
    void AddTitleSteps();
    void AddHubOpeningSteps();
    void AddHallSteps();
    void AddCourtyardSteps();
    void AddHubSaveAndKeySteps();
    void AddHubLoadSteps();
    void AddArenaDeathSteps();
    void AddArenaFightSteps();
    void AddArenaSaveSteps();
    void AddArenaLoadSteps();
    void AddCreditsSteps();
    void AddCreditsEndSteps();
    void AddOutOfLivesSteps();
    void BuildTrainingScript();

    SDL_Joystick *m_stick = nullptr;
    int m_loads = 0;
    walkableTiles m_tiles;
    // Where a walk last moved, and since when it stands there.
    spot m_walkFrom{0.0f, 0.0f};
    int m_walkSince = 0;
    // How far the walk's steering leans toward the second key pair.
    float m_steer = 0.0f;
    // Whether the running step walks into a save area for its prompt.
    bool m_bSavePromptWanted = false;
    // The hits of the player's weapons on each enemy kind over the episode,
    // and the launcher's.
    std::map<std::string, int> m_hitsOn;
    int m_launcherHits = 0;
    // The player's shells in flight at the last tick, where each was; the
    // points those gone since burst at; each enemy's health at the last tick.
    std::map<const void *, zavVec3> m_shellsInFlight;
    std::vector<zavVec3> m_bursts;
    std::map<zavActor *, int> m_healthBefore;
    int m_shellLoads = -1;
    // The enemy kinds seen drawn in the sights.
    std::set<std::string> m_drawnOnce;
    // The game as it was saved.
    zavVec3 m_savedOrigin;
    int m_savedAmmo = -1;
    int m_loadsBefore = 0;
    // Lives before a death; the yaw the player had on arriving in the arena
    // by the key's warp, and at the hub's start in a new game.
    int m_livesBefore = 0;
    float m_arrivalYaw = 0.0f;
    float m_hubStartYaw = 0.0f;
    // The ticks the game-over picture came and went.
    int m_gameOverSince = -1;
    int m_gameOverEnd = -1;
    playerState m_saved0;
    playerState m_hubSaved;
    // What the player held as he died, for his rebirth.
    playerState m_atDeath;
    bool m_bBackpackAtDeath = false;
    // The blows each enemy kind dealt the player in its fights, and the
    // count of map loads when one last did.
    std::map<std::string, int> m_blows;
    std::map<std::string, int> m_hurtInLoad;
    zavVec3 m_hubStart;
    // The enemy check: 1 reads the drawn frame, 2 the one without it.
    zavActor *m_enemyShot = nullptr;
    int m_enemyPhase = 0;
    std::string m_enemyName;
    std::vector<uint8_t> m_enemyDrawnPixels;
    int m_enemyChanged = 0;
    std::array<double, 4> m_region{};
    bool m_bEnemyCaptured = false;
    playthroughMode m_mode = PLAYTHROUGH_SCRIPTED;
    zavSessionHost *m_host = nullptr;
    zavSessionGame *m_game = nullptr;
    std::vector<step> m_steps;
    size_t m_index = 0;
    bool m_bBegun = false;
    int m_tick = 0;
    int m_stepStart = 0;
    // What the running step waits for, said when it runs out of ticks.
    std::string m_expect;
    bool m_bFailed = false;
    bool m_bQuitting = false;
    bool m_bMetricsDone = false;
    introWatch m_intro;
    // The keys down: the step's and the shot probe's.
    std::set<SDL_Keycode> m_held, m_stepHeld, m_shotKeys;
    // The camera shot being probed: since when, in which step, its kind,
    // where the player stood and the rounds he held; how far he got and
    // how many he spent.
    struct shotProbe {
        bool on = false;
        int since = 0;
        std::string step, kind;
        spot at{0.0f, 0.0f};
        int rounds = 0;
        float moved = 0.0f;
        int spent = 0;
    };
    shotProbe m_probe;
    // How far a shot may move a player it holds: none of his own walking.
    static constexpr float SHOT_DRIFT = 16.0f;
    int m_extraDraws = 0;
    bool m_bFire = false;
    bool m_bFireHeld = false;
    double m_start = 0.0;
    long m_frames = 0;
    double m_lastFrame = 0.0;
    timeSeries m_tickCpu;
    timeSeries m_drawCpu;
    timeSeries m_playFrameWall;
    timeSeries m_shotFrameWall;
    zavImage m_shot;
    // The view that frame was drawn from (in a level): the player's eyes or
    // a camera shot's. The camera's own pose is a shot's, kept after it ends.
    viewPose m_shotView;
    bool m_bWantShot = false;
    bool m_bHaveShot = false;
    int m_shotTick = 0;
    regionColour m_saved;
    // Whether this frame drew the pointer, and the frames that did.
    bool m_bPointerDrawn = false;
    long m_pointerFrames = 0;
    // Observation mode.
    int m_lastMenu = -2;
    int m_lastSelected = -2;
    bool m_bLastFaded = false;
    int m_lastPointer = -1;
    std::string m_lastMap;
};

}  // namespace zavPlaythrough
