// The game object: game states, the game loop, definitions and game commands.
// The session and the system drive it through zavSessionGame
// (framework/session.h); the game object itself is reached as zavGame::cLocal.
//
//   session->SetGame(&zavGame::cLocal);
#pragma once

#include "framework/session.h"

class zavGameLocal;

class zavGame : public zavSessionGame {
public:
    static zavGameLocal cLocal;
};
