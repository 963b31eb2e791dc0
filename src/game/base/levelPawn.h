// The player's body in the running level: the one place that holds it. The
// rooms below the actors see it as a plain game object (Object()), for its
// place and to know it among the others; the actors and up as the puppet it
// is (Puppet()). A zavPuppet's spawn sets it, its removal and the object
// manager's reset clear it. The player object links itself to the body when
// it takes it (zavPlayer::TakePawn), so the pawn reaches its player through
// its own m_pPlayer.
//
//   if (const zavGameObject *pawn = levelPawn.Object()) { ... pawn->Origin() ... }
//   if (zavPuppet *pawn = levelPawn.Puppet()) { ... pawn->ViewHeight() ... }
//   levelPawn.Set(this);        // the puppet's spawn: only a zavPuppet is set
//
// Main thread only.
#pragma once

#include "game/base/gameRun.h"

class zavGameObject;
class zavPuppet;

class zavLevelPawn : public zavRunObject {
public:
    zavLevelPawn() : zavRunObject("zavLevelPawn") {}
    zavLevelPawn(const zavLevelPawn &) = delete;
    zavLevelPawn &operator=(const zavLevelPawn &) = delete;

    // Null between levels.
    zavGameObject *Object() const { return m_pObject; }
    // The same body as the puppet it is, kept as both, so that this floor
    // never converts one to the other (that needs the puppet's class).
    zavPuppet *Puppet() const { return m_pPuppet; }
    // Defined beside the puppet (actors/puppet.cpp), which knows it is a game
    // object: the actors' floor and up set it, and may clear it with null.
    void Set(zavPuppet *pawn);
    void Clear() {
        m_pObject = nullptr;
        m_pPuppet = nullptr;
    }

private:
    zavGameObject *m_pObject = nullptr;
    zavPuppet *m_pPuppet = nullptr;
};

// Made afresh by each run (gameRun.h).
extern zavLevelPawn &levelPawn;
