// A stand-in for the world's actor spawner, for tests that load a map
// without the game's actor factory. A fixture member keeps it installed for
// the fixture's life, its own unload included:
//
//   zavNoGameWorldLinks m_noGame;
#pragma once

#include "game/world/world.h"
#include "game/world/worldLocal.h"

// The map's spawn records are kept by the world; no actor is spawned.
class zavFakeActorSpawner : public zavWorldActorSpawner {
public:
    bool SpawnMapActor(zavSpawnRecord &, const char *, const char *) override { return false; }
};

// The fake in the world while alive; the actor factory afterwards.
struct zavNoGameWorldLinks {
    zavNoGameWorldLinks() { worldLocal.SetActorSpawner(&spawner); }
    ~zavNoGameWorldLinks() { worldLocal.SetActorSpawner(nullptr); }
    zavNoGameWorldLinks(const zavNoGameWorldLinks &) = delete;
    zavNoGameWorldLinks &operator=(const zavNoGameWorldLinks &) = delete;

    zavFakeActorSpawner spawner;
};
