// The game object's outside view: the game states and the game loop
// interface. The session and the system drive the game through
// zavSessionGame (framework/session.h); the one game object is gameLocal.
//
//   sessionGame.Install(&gameLocal);
//   hubTable.ChangeMap("maps/map01.map");   // loads on the next tick
//
// A game loop is what runs while the game is in a state: the play loop while
// a level runs, the null loop otherwise.
#pragma once

#include <cstdint>
#include <cstdio>

#include "framework/session.h"

class zavGameLocal;

// One game tick: the game steps at 60 Hz.
constexpr float TICK_SECONDS = 1.0f / 60.0f;

// Game states; the pending state uses the same values, 0 meaning no request.
enum zavGameState : int32_t {
    GS_NONE = 1,     // no level: the null loop runs (menus still do)
    GS_LEVEL = 2,    // a level is loaded: the play loop runs
    GS_LOADMAP = 3,  // only ever pending: load the pending map next tick
};

class zavGameLoop {
public:
    virtual ~zavGameLoop() = default;
    virtual void Init() = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void Draw() = 0;
    virtual void Tick() = 0;
    virtual void PrintInfo(FILE *f) = 0;
    // True when the event was used.
    virtual bool ProcessInput(const gameEvent_s *ev) = 0;
    // A paused tick in a level: what still moves while the game stands.
    virtual void TickPaused() {}
};

// The loop while no level runs: the menus, which the game runs around every
// loop, are all there is, so it has nothing to do and takes no event.
class zavNullLoop final : public zavGameLoop {
public:
    void Init() override {}
    void Start() override {}
    void Stop() override {}
    void Draw() override {}
    void Tick() override {}
    void PrintInfo(FILE *) override {}
    bool ProcessInput(const gameEvent_s *) override { return false; }
};

// The one game object (gameLocal.h).
extern zavGameLocal gameLocal;
