// Explicit fakes of what the world asks of gameplay, for tests that load a
// map without the game's links. A fixture member keeps both installed for
// the fixture's life, its own unload included:
//
//   zavNoGameWorldLinks m_noGame;
#pragma once

#include "game/world.h"
#include "game/worldLocal.h"

// The world without gameplay: no game objects to remove, no player's pawn to
// forget, no persistent data, no cheats.
class zavFakeWorldGameLink : public zavWorldGameLink {
public:
    void RemoveAllObjects() override {}
    void ClearPlayerPuppet() override {}
    zavWorldPersistentMasks *PersistentMasks() override { return nullptr; }
    uint32_t CheatFlags() override { return 0; }
};

// The map's spawn records are kept by the world; no actor is spawned.
class zavFakeActorSpawner : public zavWorldActorSpawner {
public:
    bool SpawnMapActor(zavSpawnRecord &, const char *, const char *) override { return false; }
};

// Both fakes in the world's slots while alive; the slots empty afterwards.
struct zavNoGameWorldLinks {
    zavNoGameWorldLinks() {
        worldLocal.SetGameLink(&game);
        worldLocal.SetActorSpawner(&spawner);
    }
    ~zavNoGameWorldLinks() {
        worldLocal.SetGameLink(nullptr);
        worldLocal.SetActorSpawner(nullptr);
    }
    zavNoGameWorldLinks(const zavNoGameWorldLinks &) = delete;
    zavNoGameWorldLinks &operator=(const zavNoGameWorldLinks &) = delete;

    zavFakeWorldGameLink game;
    zavFakeActorSpawner spawner;
};
