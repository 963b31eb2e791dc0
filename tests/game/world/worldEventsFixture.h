// Shared set-up of the tests of the world's events, area changes, radius
// damage and area sounds: flat grid maps, actors that record what reaches
// them, and script hooks that record the map scripts run.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "game/actors/actor.h"
#include "game/actors/puppet.h"
#include "game/base/levelPawn.h"
#include "game/player/player.h"
#include "game/world/objectManager.h"
#include "support/gameFakes.h"
#include "support/gameScriptFakes.h"
#include "support/worldFakes.h"
#include "worldFixture.h"

// A rows x columns grid of squares of `size`, two sectors each: A = (b0, b1,
// t1) and B = (b0, t1, t0) counter-clockwise, linked across every shared edge.
// Sector index of square (i, j): A = 2 * (j * columns + i), B = A + 1.
// areaOf(sector index) picks the area; numAreas areas; one grid cell covering
// the map (so the object tree splits it when it is large).
inline writtenMap_s GridMap(int columns, int rows, float size, int numAreas, const std::function<int(int)> &areaOf) {
    writtenMap_s m;
    m.columns = 1;
    m.rows = 1;
    m.cells.resize(1);
    m.cells[0].max[0] = size * static_cast<float>(columns);
    m.cells[0].max[1] = size * static_cast<float>(rows);
    m.actors.resize(1);
    m.areas.resize(static_cast<size_t>(numAreas));
    for (int j = 0; j <= rows; j++) {
        for (int i = 0; i <= columns; i++) {
            m.vertices.push_back({size * static_cast<float>(i), size * static_cast<float>(j), 0, 256});
        }
    }
    auto vertex = [&](int i, int j) { return j * (columns + 1) + i; };
    auto sectorA = [&](int i, int j) {
        return (i < 0 || j < 0 || i >= columns || j >= rows) ? -1 : 2 * (j * columns + i);
    };
    auto sectorB = [&](int i, int j) { return sectorA(i, j) < 0 ? -1 : sectorA(i, j) + 1; };
    for (int j = 0; j < rows; j++) {
        for (int i = 0; i < columns; i++) {
            writtenSector_s a;
            a.v[0] = vertex(i, j);
            a.v[1] = vertex(i + 1, j);
            a.v[2] = vertex(i + 1, j + 1);
            a.link[0] = sectorB(i, j);
            a.link[1] = sectorB(i, j - 1);
            a.link[2] = sectorB(i + 1, j);
            a.area = areaOf(sectorA(i, j));
            writtenSector_s b;
            b.v[0] = vertex(i, j);
            b.v[1] = vertex(i + 1, j + 1);
            b.v[2] = vertex(i, j + 1);
            b.link[0] = sectorA(i - 1, j);
            b.link[1] = sectorA(i, j);
            b.link[2] = sectorA(i, j + 1);
            b.area = areaOf(sectorB(i, j));
            m.sectors.push_back(a);
            m.sectors.push_back(b);
        }
    }
    return m;
}

// An actor (or a puppet: Base) that records the sounds and damage that reach it.
template <class Base>
class zavRecording : public Base {
public:
    void PlaySoundByIndex(int index, const char *) override { soundIndices.push_back(index); }
    void OnDamage(zavWorldObject *instigator, zavDict *damageClass, int amount) override {
        damage.push_back(amount);
        damageClasses.push_back(damageClass);
        lastInstigator = instigator;
    }

    std::vector<int> soundIndices;
    std::vector<int> damage;
    std::vector<const zavDict *> damageClasses;  // beside damage, in order
    zavWorldObject *lastInstigator = nullptr;
};
using zavRecordingActor = zavRecording<zavActor>;
using zavRecordingPuppet = zavRecording<zavPuppet>;

// The map scripts the world runs through the game's script hooks.
class RecordingMapScripts : public zavFakeGameScripts {
public:
    void CallMapScript(int id, zavActor *instigator) override {
        scripts.push_back(id);
        lastScriptInstigator = instigator;
    }

    std::vector<int> scripts;
    zavWorldObject *lastScriptInstigator = nullptr;
};

class WorldEventsTest : public WorldTest {
protected:
    void SetUp() override { gameScripts.Install(&link); }
    void TearDown() override {
        objectManager.RemoveAllObjects();
        levelPawn.Set(nullptr);
        gameScripts.Install(nullptr);
    }

    // A spawn record with target id tid and type number type.
    zavSpawnRecord *Record(int tid, int type = 0) {
        records.emplace_back();
        zavSpawnRecord &r = records.back();
        std::memset(&r, 0, sizeof(r));
        r.type = type;
        r.scale[0] = r.scale[1] = r.scale[2] = 1.0f;
        r.shorts[2] = static_cast<int16_t>(tid);
        return &r;
    }

    // An actor spawned at origin (its sector found there) with the given
    // flags, and a spawn record of target id tid unless tid is NO_RECORD.
    static constexpr int NO_RECORD = 0x7FFFFFFF;
    template <class Recording = zavRecordingActor>
    Recording *SpawnActor(const zavVec3 &origin, uint32_t flags = 0, int tid = NO_RECORD, int type = 0) {
        auto *a = new Recording;
        if (tid != NO_RECORD) {
            a->AttachSpawnRecord(Record(tid, type));
        }
        a->CallSpawn();
        a->SetActorType(type);
        a->ReplaceFlags(flags);
        a->SetPosition(origin);
        return a;
    }

    RecordingMapScripts link;
    std::deque<zavSpawnRecord> records;
};
