// Shared set-up of the world's tests: maps loaded from bytes, no GPU, and
// the world emptied (models released, heap "world" purged) after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/dataTestSupport.h"
#include "framework/memHeap.h"
#include "game/cmodel.h"
#include "game/gameLinks.h"
#include "game/worldLocal.h"
#include "mapWriter.h"
#include "renderer/modelManager.h"
#include "rhi/rhiState.h"
#include "support/worldFakes.h"

// Records what the world asks of gameplay.
class RecordingGameLink : public zavWorldGameLink {
public:
    void RemoveAllObjects() override { removeAll++; }
    void ClearPlayerPuppet() override { clearPuppet++; }
    zavWorldPersistentMasks *PersistentMasks() override { return persistent ? &masks : nullptr; }
    uint32_t CheatFlags() override { return cheats; }

    ~RecordingGameLink() {
        masks.actorMask.Free();
        masks.sectorMask.Free();
    }

    int removeAll = 0;
    int clearPuppet = 0;
    bool persistent = false;
    uint32_t cheats = 0;
    zavWorldPersistentMasks masks;
};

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
    }
    ~WorldTest() override {
        // The tests' links are gone by now: the unload asks the fakes.
        worldLocal.SetGameLink(&m_fakes.gameLink);
        worldLocal.SetActorSpawner(&m_fakes.spawner);
        worldLocal.UnloadMap();
        zavModelManager::PurgeUnused();
        EXPECT_EQ(zavHeap::Usage(&g_heapWorld), 0);
        zavWorldFakes::Uninstall();
        rhiState = m_savedState;
    }

    static bool Load(const std::string &bytes) {
        return worldLocal.LoadMapBuffer("test.map", bytes.data(), static_cast<int>(bytes.size()));
    }
    static bool Load(const testMap &m) { return Load(WriteMap(m)); }

    zavWorldLocal &w = worldLocal;
    zavWorldFakes m_fakes;

private:
    zavRHIState *m_savedState;
};
