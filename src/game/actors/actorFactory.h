// zavActorFactory: makes every actor that enters the world. SpawnActor turns
// a class name into a new actor, stamps definition, type, position, heading,
// sector (and, for map actors, the spawn record) on it and only then runs
// the spawn routines of its classes. Two front ends choose class and
// definition: by actor type number (every map record) and by definition
// name (scripts). The world's map load spawns its actors through the one
// instance.
//
//   zavActor *imp = actorFactory.Spawn(12, x, y, z, yaw);          // by type
//   zavActor *box = actorFactory.Spawn(zavStr("crate"), x, y, z, 0);
//
// A class name that is unknown, creates nothing or names no actor class is a
// warning naming the definition's file and the class, and no actor; so is a
// type or definition name whose block a syntax error cut short (the warning
// names its file and line). An unknown type or definition name is not (a plain
// actor results). What scripts spawn (ScriptSpawn) is capped: past
// MAX_SCRIPT_ACTORS of theirs alive, one warning and no actor. Main thread only.
#pragma once

#include "framework/countCap.h"
#include "framework/str.h"
#include "game/world/world.h"

class zavActor;
class zavDict;
struct zavSpawnRecord;

class zavActorFactory final : public zavWorldActorSpawner {
public:
    // The record, when given, is the map placement the actor is spawned from;
    // its spawn routines already see it.
    zavActor *SpawnActor(const char *className, zavDict *definition, int type, float x, float y, float z, float yaw,
                         int sectorIndex, zavSpawnRecord *record = nullptr);
    // The definition of that type number names the class ("zavActor" when it
    // names none); without one, type 0 makes a "zavPuppet", others a "zavActor".
    zavActor *Spawn(int type, float x, float y, float z, float yaw, int sectorIndex = -1,
                    zavSpawnRecord *record = nullptr);
    // The definition of that name gives class and type; without one, a
    // "zavActor" of type -1.
    zavActor *Spawn(const zavStr &definitionName, float x, float y, float z, float yaw, int sectorIndex = -1);

    // A map record: spawned by its type at its placement, then the record's
    // set-up and, with a model name, the model.
    bool SpawnMapActor(zavSpawnRecord &record, const char *modelName, const char *modelName2) override;

    // Brings yaw into [-pi, pi] by whole turns; -pi and pi stay.
    static float WrapYaw(float yaw);

    // Far above any level's actors (the benchmark arenas hold 1024 enemies).
    static constexpr int MAX_SCRIPT_ACTORS = 4096;
    // Spawn by type or by definition name for a script: null once
    // MAX_SCRIPT_ACTORS of the actors scripts spawned are alive.
    zavActor *ScriptSpawn(int type, float x, float y, float z, float yaw, int sectorIndex);
    zavActor *ScriptSpawn(const zavStr &definitionName, float x, float y, float z, float yaw, int sectorIndex);
    int NumScriptActors() const { return m_numScriptActors; }
    // An actor a script spawned is freed.
    void ScriptActorGone() { m_numScriptActors--; }

private:
    // SpawnActor, a failure naming the definition's file.
    zavActor *SpawnFrom(const char *file, const char *className, zavDict *definition, int type, float x, float y,
                        float z, float yaw, int sectorIndex, zavSpawnRecord *record);
    // Marks what a script spawned and counts it.
    zavActor *CountScriptActor(zavActor *actor);
    // A definition a syntax error cut short: a warning naming where, and true.
    static bool RefuseCutShort(const char *where, const char *definition);

    int m_numScriptActors = 0;
    zavCountCap m_scriptCap{MAX_SCRIPT_ACTORS, "ActorFactory.Spawn", "actors spawned by scripts alive"};
};

extern zavActorFactory actorFactory;
