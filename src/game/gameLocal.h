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
#include "framework/declManager.h"
#include "framework/str.h"
#include "game/game.h"

class zavGameObject;
class zavPuppet;
class zavRTTI;
class zavDict;
struct zavSpawnRecord;
struct zavWorldPersistentMasks;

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
    // Seeds the game's random numbers, loads the sound shaders and hands game
    // objects their playback, then the intro movie unless -skipintromovies.
    void Start() override;
    // Counts ticks and updates the playing sound shaders.
    void Tick() override;
    // The effect statistics overlay.
    void Draw() override;
    // Key, mouse-button and joystick-button events run the key bindings.
    bool ProcessInput(const gameEvent *ev) override;
    // Stops and frees the sound shaders, then writes the configuration.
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

    // Definition tables the game world reads: actors (by type number or
    // name) from "defs/actors/", damage, footstep and head-tracking blocks by
    // name. Loaded by Init.
    void LoadDefinitions();
    zavIndexDefManager &ActorDefs() { return m_actorDefs; }
    zavDefManager &DamageDefs() { return m_damageDefs; }
    zavDefManager &FootstepDefs() { return m_footstepDefs; }
    zavDefManager &HeadTrackDefs() { return m_headTrackDefs; }
    // Animation action definitions by action type ("defs/animActions.txt").
    zavIndexDefManager &AnimActionDefs() { return m_animActionDefs; }
    // The damage definition of that name, or null.
    zavDict *GetDamageDef(const char *name) const { return name != nullptr ? m_damageDefs.Find(name) : nullptr; }
    // The "Fx" list of the file lookup definitions.
    zavArray<zavStr> &FxLookup() { return m_fxLookup; }

    // The current map's persistent bits of spawn records. Nothing happens
    // (and nothing reads as set) without persistent data, for a record that
    // is not one of the loaded map's, or for a bit beyond the mask.
    void MarkPersistentBit(const zavSpawnRecord *record, bool clear);
    bool IsPersistentMarked(const zavSpawnRecord *record) const;

    // State the game world reads and writes.
    float m_gameSpeed = 1.0f;        // scales gravity and actor movement
    float m_timeScale = 1.0f;        // scales effect and animation steps
    uint32_t m_randomSeed = 0;       // seeded from the time at start
    uint32_t m_cheatFlags = 0;       // GCF_ bits
    bool m_bCinematicFreeze = false; // only the puppet ticks
    zavPuppet *m_pPlayerPuppet = nullptr;
    // The current map's persistent data; null when it has none.
    zavWorldPersistentMasks *m_pPersistentData = nullptr;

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
    zavArray<zavStr> m_fxLookup;
    zavIndexDefManager m_actorDefs;
    zavDefManager m_damageDefs;
    zavDefManager m_footstepDefs;
    zavDefManager m_headTrackDefs;
    zavIndexDefManager m_animActionDefs;
};
