// zavObjectManager: the life of the game objects in gameObjectList. It ticks
// them once per play tick, releases each one that is stale and no longer
// held (to its class's pool, or freed), removes them all at a level's end and
// constructs new ones by class name. The effect and trail managers hand
// their pools in, so their objects are kept for reuse. An object a script
// still holds by handle, or the engine by a counted reference (a sound
// playing on it), is released from the world all the same, but kept
// (IsReleased) until the last reference of either kind goes.
//
//   zavGameObject *o = objectManager.ConstructObject("zavActor");
//   objectManager.UpdateGameObjects();   // once per play tick
//   objectManager.RemoveAllObjects();    // the level's end
//
// Main thread only.
#pragma once

#include "framework/array.h"
#include "game/base/gameRun.h"

class zavGameObject;
class zavRTTI;

// Hands a released object back to its class's pool instead of deleting it.
using zavObjectPoolFree = void (*)(zavGameObject *obj);

class zavObjectManager : public zavRunObject {
public:
    static constexpr int MAX_OBJECT_POOLS = 4;

    // Installs the game objects' unheld hook: a holder's last RemoveRef of
    // a released object frees it.
    zavObjectManager();
    zavObjectManager(const zavObjectManager &) = delete;
    zavObjectManager &operator=(const zavObjectManager &) = delete;

    // Ticks every object of gameObjectList from the front (only the player's
    // puppet while "freezeobjects" holds the world still) and releases each ticked
    // object that is stale and unreferenced right after its tick.
    void UpdateGameObjects();
    // Objects ticked by the last UpdateGameObjects; 0 after a level's end.
    int NumTickedObjects() const { return m_numTickedObjects; }
    // Level end: drops every target and removes every object, then releases
    // them all and empties the list. Clears the puppet pointer too.
    void RemoveAllObjects();
    // Unlinks obj, then, unless someone still holds it, hands it to its pool or
    // deletes it. True when it was freed or pooled.
    bool ReleaseObject(zavGameObject *obj);
    // Frees a released object once neither the engine nor a script holds it
    // (the scripts' release of a handle calls it, and the engine's last
    // RemoveRef through the hook). Constant time, however many are kept.
    void FreeIfUnheld(zavGameObject *obj);
    // For when the scripts' engine was abandoned (a build left running at a
    // quit), whose handles are never let go: drops every kept object's
    // handles and frees it, or leaves it to the engine's last reference.
    void FreeScriptHeld();
    // Released objects kept for their holders.
    int NumKept() const { return static_cast<int>(m_kept.Length()); }
    // A new, not yet spawned object of a registered game-object class; an
    // unknown class or one that creates nothing is fatal. For the game's own
    // class names only: a name from outside goes through MakeObject.
    zavGameObject *ConstructObject(const char *className);
    // A new, not yet spawned object of the named class, which must be kind or
    // derive from it; else null and why not (no such class, not of that
    // kind, it makes no object).
    zavGameObject *MakeObject(const char *className, const zavRTTI *kind, const char **why);
    // Released objects of type (or a subclass) go to release instead of delete.
    // The effect and trail managers install theirs; null removes the hook.
    void SetObjectPool(const zavRTTI *type, zavObjectPoolFree release);

private:
    void Free(zavGameObject *obj);
    // Into and out of m_kept; each kept object knows its place there.
    void Keep(zavGameObject *obj);
    void Unkeep(zavGameObject *obj);

    struct zavObjectPool {
        const zavRTTI *type;
        zavObjectPoolFree release;
    };

    // Released objects kept for script handles or counted references.
    zavArray<zavGameObject *> m_kept;
    int m_numTickedObjects = 0;
    bool m_bUpdatingObjects = false;
    zavObjectPool m_pools[MAX_OBJECT_POOLS] = {};
};

extern zavObjectManager &objectManager;
