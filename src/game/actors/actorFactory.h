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
// fatal error; an unknown type or definition name is not (a plain actor
// results). Main thread only.
#pragma once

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
};

extern zavActorFactory actorFactory;
