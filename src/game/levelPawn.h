// The player's body in the running level as the rooms below the player see
// it: a plain game object, for its place and to know it among the others.
// A zavPuppet's spawn sets it and the object manager's reset clears it; from
// the player up it is reached as the puppet it is, gamePlayer.Pawn().
//
//   if (const zavGameObject *pawn = levelPawn.Object()) { ... pawn->m_vOrigin ... }
//   levelPawn.Set(this);        // the puppet's spawn: only a zavPuppet is set
//
// Main thread only.
#pragma once

class zavGameObject;

class zavLevelPawn {
public:
    zavLevelPawn() = default;
    zavLevelPawn(const zavLevelPawn &) = delete;
    zavLevelPawn &operator=(const zavLevelPawn &) = delete;

    // Null between levels.
    zavGameObject *Object() const { return m_pObject; }
    void Set(zavGameObject *pawn) { m_pObject = pawn; }

private:
    zavGameObject *m_pObject = nullptr;
};

extern zavLevelPawn levelPawn;
