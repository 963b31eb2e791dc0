// zavObjectManager: the life of the game objects in gameObjectList. It ticks
// them once per play tick, releases each one that is stale and no longer
// held (to its class's pool, or freed), removes them all at a level's end and
// constructs new ones by class name. The effect and trail managers hand
// their pools in, so their objects are kept for reuse. An object a script
// still holds by handle is released from the world all the same, but kept
// (IsReleased) until the last handle goes.
//
//   zavGameObject *o = objectManager.ConstructObject("zavActor");
//   objectManager.UpdateGameObjects();   // once per play tick
//   objectManager.RemoveAllObjects();    // the level's end
//
// Main thread only.
#pragma once

#include "framework/array.h"

class zavGameObject;
class zavRTTI;

// Hands a released object back to its class's pool instead of deleting it.
using zavObjectPoolFree = void (*)(zavGameObject *obj);

class zavObjectManager {
public:
    static constexpr int MAX_OBJECT_POOLS = 4;

    zavObjectManager() = default;
    zavObjectManager(const zavObjectManager &) = delete;
    zavObjectManager &operator=(const zavObjectManager &) = delete;

    // Ticks every object of gameObjectList from the front (only the player's
    // puppet while "freezeobjects" holds the world still) and releases each ticked
    // object that is stale and unreferenced right after its tick.
    void UpdateGameObjects();
    // Objects ticked by the last UpdateGameObjects.
    int NumTickedObjects() const { return m_numTickedObjects; }
    // Level end: drops every target and removes every object, then releases
    // them all and empties the list. Clears the puppet pointer too.
    void RemoveAllObjects();
    // Unlinks obj, then, unless someone still holds it, hands it to its pool or
    // deletes it. True when it was freed or pooled.
    bool ReleaseObject(zavGameObject *obj);
    // Frees a released object once neither the engine nor a script holds it
    // (the scripts' release of a handle calls it; the engine adds no
    // reference to a released object, so its own RemoveRef never needs to).
    void FreeIfUnheld(zavGameObject *obj);
    // Frees every object kept for script handles alone: for when the scripts'
    // engine was abandoned (a build left running at a quit), whose handles
    // are never let go.
    void FreeScriptHeld();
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

    struct zavObjectPool {
        const zavRTTI *type;
        zavObjectPoolFree release;
    };

    // Released objects kept for script handles.
    zavArray<zavGameObject *> m_keptForScripts;
    int m_numTickedObjects = 0;
    bool m_bUpdatingObjects = false;
    zavObjectPool m_pools[MAX_OBJECT_POOLS] = {};
};

extern zavObjectManager objectManager;
