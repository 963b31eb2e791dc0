// Shared set-up of the world's tests: maps loaded from bytes, no GPU, and
// the world emptied (models released, heap "world" purged) after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/dataTestSupport.h"
#include "framework/memHeap.h"
#include "game/collision/cmodel.h"
#include "game/gameExports.h"
#include "game/gameLocal.h"
#include "game/world/objectManager.h"
#include "game/world/world.h"
#include "renderer/modelManager.h"
#include "rhi/rhiState.h"
#include "support/worldFakes.h"
#include "writers/mapWriter.h"

// Keeps a copy of every spawn record the map hands over, with its model name
// ("" when the record names none), and spawns nothing.
class CopyingSpawner : public zavWorldActorSpawner {
public:
    bool SpawnMapActor(zavSpawnRecord &record, const char *modelName, const char *) override {
        spawned.push_back(record);
        models.push_back(modelName != nullptr ? modelName : "");
        return true;
    }
    std::vector<zavSpawnRecord> spawned;
    std::vector<std::string> models;
};

class WorldTest : public ::testing::Test {
protected:
    // Objects, effects and AI reach the world fakes.
    WorldTest() : m_savedState(rhiState) {
        rhiState = nullptr;
        m_fakes.Install();
        // The actor factory spawns the map's records by class name: named
        // here, the game's top links every class in, as in the program.
        const void *volatile game = &gameLocal;
        (void)game;
    }
    ~WorldTest() override {
        // The tests' spawners are gone by now.
        world.SetActorSpawner(nullptr);
        world.UnloadMap();
        zavModelManager::PurgeUnused();
        EXPECT_EQ(zavHeap::Usage(&g_heapWorld), 0);
        zavWorldFakes::Uninstall();
        rhiState = m_savedState;
    }

    static bool Load(const std::string &bytes) {
        return world.LoadMapBuffer("test.map", bytes.data(), static_cast<int>(bytes.size()));
    }
    static bool Load(const writtenMap_s &m) { return Load(WriteMap(m)); }
    // A map needs an actor record, and the actor factory spawns it: a test of
    // objects of its own loads the map and removes what its records became.
    static bool LoadWithoutActors(const writtenMap_s &m) {
        const bool loaded = Load(m);
        objectManager.RemoveAllObjects();
        return loaded;
    }

    zavWorld &w = world;
    zavWorldFakes m_fakes;

private:
    zavRHIState *m_savedState;
};
