// The game object: the one instance through which the session drives the
// game. It keeps the game state machine and the current game loop (the play
// loop in a level, the null loop otherwise) and runs the frame around it:
// the tick, drawing, input, start-up and stop. It also keeps the game
// variables, the game speed, the pause and cheat flags and the sounds the
// frame drives. The menu stack (menuStack), the hubs and map changes
// (hubManager), the game's text (gameText), the definitions (gameDefs) and
// the live objects (objectManager) are objects of their own.
//
//   gameLocal.Init();     // start-up: actions, config, packages, definitions
//   gameLocal.Start();    // once render resources exist: tables, menus
//   gameLocal.Tick();     // 60 Hz; a pending state switches first
//
// The script manager and the scene renderer, which sit above the game, are
// reached through the slots gameScripts and gameScene. Main thread only.
#pragma once

#include <cstdint>

#include "framework/dict.h"
#include "game/game.h"

class zavGameLocal : public zavSessionGame, public zavGameLoop {
public:
    zavGameLocal();
    ~zavGameLocal() override;
    zavGameLocal(const zavGameLocal &) = delete;
    zavGameLocal &operator=(const zavGameLocal &) = delete;

    // Start-up: "saves", the ten input actions, "config.cfg", the packages,
    // "default.cfg" when there was no config, the intro movie's preload (read
    // meanwhile), game variables, definitions, localisation, trails,
    // scripts; "-runmap <map>" requests that map.
    void Init() override;
    // The input actions key bindings drive (attack, jump ...), once; Init
    // adds them before the configuration's bind lines are read.
    void AddActions();
    // Intro movie, fonts, loading screen, animations, sound shaders, actor
    // effects, the tables, the menus, the play loop and the player.
    void Start() override;
    // A pending state switches (and ends the tick); else menus or the player
    // command, the current loop, game speed, listener, tick count.
    void Tick() override;
    // Nothing while a switch is pending; else the loop, the menus, overlays.
    void Draw() override;
    // Key bindings and player input first, then the open menu or the loop.
    bool ProcessInput(const gameEvent_s *ev) override;
    // Sounds, scene, player, camera, scripts, data, then the configuration.
    void Stop() override;
    // The bug report's game part; only in a level.
    void PrintInfo(FILE *f) override;

    // --- State ---
    // The state and the pending state are runState's.
    zavGameLoop *CurrentLoop() const { return m_pCurrentLoop; }
    zavGameLoop *NullLoop() { return &m_nullLoop; }
    // The loop a level runs: the game's play loop unless a test puts in its
    // own; null runs the null loop in a level too.
    void SetPlayLoop(zavGameLoop *loop) { m_pPlayLoop = loop; }
    zavGameLoop *PlayLoop() const { return m_pPlayLoop; }
    int TickCount() const { return m_tickCount; }

    // --- Sounds ---
    // The listener (the camera's view during a cinematic, else the pawn's)
    // and the playing sound shaders, every tick.
    void UpdateSoundListener();

private:
    void SwitchState();
    void DrawGameStats();
    // Not "-skipintromovies" and g_showintromovie above 0.
    static bool ShowsIntroMovie();

    int m_tickCount = 0;
    zavNullLoop m_nullLoop;
    zavGameLoop *m_pCurrentLoop = &m_nullLoop;
    zavGameLoop *m_pPlayLoop;
    bool m_bActionsAdded = false;
};
