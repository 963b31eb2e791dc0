// The game object: registers the input actions, reads the configuration at
// start-up and writes it at the quit, counts its ticks, hands button events to
// the key bindings, and owns the game objects' life: their tick, their release
// once stale and unreferenced, and their construction by class name.
//
//   zavGameObject *o = zavGame::cLocal.ConstructObject("zavActor");
//   o->CallSpawn();
//   zavGame::cLocal.UpdateGameObjects();   // once per game tick
//   zavGame::cLocal.RemoveAllObjects();    // when the level goes
#pragma once

#include <cstdint>

#include "framework/array.h"
#include "framework/str.h"
#include "game/game.h"

class zavGameObject;
class zavPuppet;
class zavRTTI;

// Bits of zavGameLocal::m_cheatFlags.
enum : uint32_t {
    GCF_BIGHEADS = 0x1,      // render models scale head-tracked nodes
    GCF_TINYENEMIES = 0x2,   // actors that allow it shrink to 0.4
    GCF_PURDYCOLORS = 0x8,   // static meshes drawn in debug colours
};

// Hands a released object back to its class's pool instead of deleting it.
using zavObjectPoolFree = void (*)(zavGameObject *obj);

class zavGameLocal : public zavGame {
public:
    static constexpr int MAX_OBJECT_POOLS = 4;

    // The input actions, then "config.cfg" or else "default.cfg".
    void Init() override;
    // Seeds the game's random numbers, then the intro movie unless -skipintromovies.
    void Start() override;
    // Counts ticks.
    void Tick() override { m_tickCount++; }
    void Draw() override {}
    // Key, mouse-button and joystick-button events run the key bindings.
    bool ProcessInput(const gameEvent *ev) override;
    // Writes the configuration.
    void Stop() override;
    void PrintInfo(FILE *f) override;

    int TickCount() const { return m_tickCount; }

    // Ticks every object of gameObjectList from the front (only the player's
    // puppet while a cinematic freezes the game) and releases each ticked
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
    // A new, not yet spawned object of a registered game-object class; an
    // unknown class or one that creates nothing is fatal.
    zavGameObject *ConstructObject(const char *className);

    // Released objects of type (or a subclass) go to release instead of delete.
    // The effect and trail managers install theirs; null removes the hook.
    void SetObjectPool(const zavRTTI *type, zavObjectPoolFree release);

    // The "Sounds" list of the file lookup definitions.
    zavArray<zavStr> &SoundLookup() { return m_soundLookup; }
    const zavArray<zavStr> &SoundLookup() const { return m_soundLookup; }

    // State the game world reads and writes.
    float m_gameSpeed = 1.0f;        // scales gravity and actor movement
    float m_timeScale = 1.0f;        // scales effect and animation steps
    uint32_t m_randomSeed = 0;       // seeded from the time at start
    uint32_t m_cheatFlags = 0;       // GCF_ bits
    bool m_bCinematicFreeze = false; // only the puppet ticks
    zavPuppet *m_pPlayerPuppet = nullptr;

private:
    struct zavObjectPool {
        const zavRTTI *type;
        zavObjectPoolFree release;
    };

    int m_tickCount = 0;
    bool m_actionsAdded = false;
    int m_numTickedObjects = 0;
    bool m_bUpdatingObjects = false;
    zavObjectPool m_pools[MAX_OBJECT_POOLS] = {};
    zavArray<zavStr> m_soundLookup;
};
