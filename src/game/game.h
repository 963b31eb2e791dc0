// The game object's outside view: the game states, the game loop interface
// and zavGame, through which the session and the system drive the game
// (zavSessionGame, framework/session.h). The one game object is zavGame::cLocal.
//
//   session->SetGame(&zavGame::cLocal);
//   zavGame::cLocal.ChangeMap("maps/map01.map");   // loads on the next tick
//
// A game loop is what runs while the game is in a state: the play loop while
// a level runs, a loop that does nothing otherwise. The base class is that
// loop; its ProcessInput takes no event.
#pragma once

#include <cstdint>
#include <cstdio>

#include "framework/session.h"

class zavGameLocal;

// Game states; the pending state uses the same values, 0 meaning no request.
enum zavGameState : int32_t {
    GS_NONE = 1,     // no level: the null loop runs (menus still do)
    GS_LEVEL = 2,    // a level is loaded: the play loop runs
    GS_LOADMAP = 3,  // only ever pending: load the pending map next tick
};

class zavGameLoop {
public:
    virtual ~zavGameLoop() = default;
    virtual void Init() {}
    virtual void Start() {}
    virtual void Stop() {}
    virtual void Draw() {}
    virtual void Tick() {}
    virtual void PrintInfo(FILE * /*f*/) {}
    // True when the event was used.
    virtual bool ProcessInput(const gameEvent * /*ev*/) { return false; }
};

class zavGame : public zavSessionGame {
public:
    static zavGameLocal cLocal;
};
